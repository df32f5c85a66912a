// Work that must not compete with the screen being drawn: started once the
// document has loaded and the window next has nothing to do.

type IdleWindow = Window & {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (handle: number) => void;
};

/** Runs `work` when the window is idle after load (at the latest `timeoutMs` later); answers a cancel. */
export function whenIdle(work: () => void, timeoutMs = 2000): () => void {
  const w = window as IdleWindow;
  let cancelled = false;
  let cancelStep = () => undefined as void;
  const idle = () => {
    if (cancelled) return;
    if (w.requestIdleCallback) {
      const handle = w.requestIdleCallback(() => !cancelled && work(), { timeout: timeoutMs });
      cancelStep = () => w.cancelIdleCallback?.(handle);
    } else {
      const handle = setTimeout(() => !cancelled && work(), 50);
      cancelStep = () => clearTimeout(handle);
    }
  };
  if (document.readyState === "complete") idle();
  else {
    window.addEventListener("load", idle, { once: true });
    cancelStep = () => window.removeEventListener("load", idle);
  }
  return () => {
    cancelled = true;
    cancelStep();
  };
}
