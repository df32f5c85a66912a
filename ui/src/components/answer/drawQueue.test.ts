import { afterEach, expect, it, vi } from "vitest";
import { clearDrawQueue, drawSoon, NODES_PER_FRAME } from "./drawQueue";

afterEach(() => {
  clearDrawQueue();
  vi.unstubAllGlobals();
});

it("draws what arrives together a frame's worth at a time, in order, a block past the budget alone", () => {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
  const drawn: string[] = [];
  const third = Math.floor(NODES_PER_FRAME / 3);
  for (const [name, cost] of [
    ["a", third],
    ["b", third],
    ["c", third],
    ["d", third],
    ["huge", NODES_PER_FRAME * 4],
    ["e", 1],
  ] as const) {
    drawSoon(cost, () => drawn.push(name));
  }
  const perFrame: string[][] = [];
  while (frames.length > 0) {
    const before = drawn.length;
    frames.shift()!(0);
    perFrame.push(drawn.slice(before));
  }
  expect(perFrame).toEqual([["a", "b", "c"], ["d"], ["huge"], ["e"]]);
});
