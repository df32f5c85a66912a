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

// Where drawing an update takes longer than a frame (a long answer under a
// software renderer), updates every frame would leave the window no frame of
// its own: it would scroll and answer the pointer a few times a second.
const MAX_PAUSE_MS = 250;
const ASSUMED_FRAME_MS = 1000 / 60;

/**
 * Frames for a stream's updates: after each update the next one waits at least
 * as long as drawing the last one took beyond a display frame, so updates never
 * take more than about half of the window's time. An update drawn within its
 * frame waits for nothing more.
 */
export function pacedFrames(frame: () => Promise<void> = nextFrame, clock: () => number = () => performance.now()): () => Promise<void> {
  let displayFrameMs = ASSUMED_FRAME_MS;
  let notBefore = 0;
  let drawing: Promise<void> | null = null;
  return async () => {
    // The frame that showed the last update may carry the next one.
    if (drawing) await drawing;
    else await frame();
    let last = clock();
    while (last < notBefore) {
      await frame();
      const now = clock();
      // Two frames in a row with no update between them: the display's own pace.
      displayFrameMs = Math.min(displayFrameMs, Math.max(1, now - last));
      last = now;
    }
    // The caller updates the page now; the first frame after it has drawn it.
    const handedOver = last;
    drawing = frame().then(() => {
      const drawn = clock();
      const cost = Math.min(MAX_PAUSE_MS, Math.max(0, drawn - handedOver - displayFrameMs));
      notBefore = drawn + cost;
      drawing = null;
    });
  };
}

/**
 * The pieces of `source`, each yield holding everything that arrived since the
 * last one, at most one a frame (paced as above). Reading goes on while the consumer draws; the
 * source's failure is thrown after the pieces that came before it.
 */
export async function* perFrame(source: AsyncIterable<string>, frame: () => Promise<void> = pacedFrames()): AsyncGenerator<string> {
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
