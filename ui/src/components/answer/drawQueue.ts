// Parse outcomes are drawn a frame's worth at a time: the blocks of a reopened
// answer arrive from the worker (or from the kept outcomes) together, and drawn
// in one go they would hold the window.

/** Nodes drawn in one frame at most (a larger block is drawn alone). */
export const NODES_PER_FRAME = 1500;

interface Waiting {
  cost: number;
  draw: () => void;
}

let waiting: Waiting[] = [];
let scheduled = false;
// Nodes drawn in the current frame, by either way.
let spent = 0;
let resetting = false;

const nextFrame = (run: () => void) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : setTimeout(run, 16));

function spend(cost: number): void {
  spent += cost;
  if (resetting) return;
  resetting = true;
  nextFrame(() => {
    spent = 0;
    resetting = false;
  });
}

function drawFrame(): void {
  scheduled = false;
  spent = 0;
  while (waiting.length > 0 && (spent === 0 || spent + waiting[0].cost <= NODES_PER_FRAME)) {
    const next = waiting.shift()!;
    spend(next.cost);
    next.draw();
  }
  if (waiting.length > 0) schedule();
}

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  nextFrame(drawFrame);
}

/** Whether an outcome at hand may be drawn in this frame; if so, its cost is counted. */
export function roomNow(cost: number): boolean {
  if (waiting.length > 0 || (spent > 0 && spent + cost > NODES_PER_FRAME)) return false;
  spend(Math.max(1, cost));
  return true;
}

/** Runs `draw` in a coming frame, after what waits before it. */
export function drawSoon(cost: number, draw: () => void): void {
  waiting.push({ cost: Math.max(1, cost), draw });
  schedule();
}

/** Forgets every waiting drawing (tests). */
export function clearDrawQueue(): void {
  waiting = [];
  spent = 0;
}
