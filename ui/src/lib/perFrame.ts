// A stream's pieces joined per drawn frame: a model sends many small pieces a
// frame, and one screen update per piece drew only a few frames a second.

/** Resolves at the next frame, or after `fallbackMs` where no frame comes (a hidden window). */
export function nextFrame(fallbackMs = 100): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, fallbackMs);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

/**
 * The pieces of `source`, each yield holding everything that arrived since the
 * last one, at most one a frame. Reading goes on while the consumer draws; the
 * source's failure is thrown after the pieces that came before it.
 */
export async function* perFrame(source: AsyncIterable<string>, frame: () => Promise<void> = nextFrame): AsyncGenerator<string> {
  let buffered = "";
  let ended = false;
  let failure: { error: unknown } | null = null;
  let stopped = false;
  let wake: (() => void) | null = null;
  const signal = () => {
    wake?.();
    wake = null;
  };
  const reading = (async () => {
    try {
      for await (const piece of source) {
        if (stopped) break;
        buffered += piece;
        signal();
      }
    } catch (error) {
      failure = { error };
    } finally {
      ended = true;
      signal();
    }
  })();
  try {
    while (true) {
      if (!buffered && !ended) await new Promise<void>((resolve) => (wake = resolve));
      // Whatever else arrives before the frame is drawn (or the stream ends) goes with it.
      if (buffered && !ended) await Promise.race([frame(), reading]);
      if (buffered) {
        const out = buffered;
        buffered = "";
        yield out;
        continue;
      }
      if (ended) break;
    }
    await reading;
    if (failure) throw (failure as { error: unknown }).error;
  } finally {
    stopped = true;
  }
}
