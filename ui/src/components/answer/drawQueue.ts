// Parse outcomes wait here to be drawn, a frame's worth at a time: the blocks of
// a reopened answer arrive from the worker together, and drawn in one go they
// would hold the window.

/** Nodes drawn in one frame at most (a larger block is drawn alone). */
export const NODES_PER_FRAME = 1500;

interface Waiting {
  cost: number;
  draw: () => void;
}

let waiting: Waiting[] = [];
let scheduled = false;

const nextFrame = (run: () => void) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : setTimeout(run, 16));

function drawFrame(): void {
  scheduled = false;
  let spent = 0;
  while (waiting.length > 0 && (spent === 0 || spent + waiting[0].cost <= NODES_PER_FRAME)) {
    const next = waiting.shift()!;
    spent += next.cost;
    next.draw();
  }
  if (waiting.length > 0) schedule();
}

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  nextFrame(drawFrame);
}

/** Runs `draw` in a coming frame, after what waits before it. */
export function drawSoon(cost: number, draw: () => void): void {
  waiting.push({ cost: Math.max(1, cost), draw });
  schedule();
}

/** Forgets every waiting drawing (tests). */
export function clearDrawQueue(): void {
  waiting = [];
}
