import { afterEach, expect, it, vi } from "vitest";
import { clearDrawQueue, drawSoon, NODES_PER_FRAME, roomNow } from "./drawQueue";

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
  expect(perFrame.filter((frame) => frame.length > 0)).toEqual([["a", "b", "c"], ["d"], ["huge"], ["e"]]);
});

it("lets outcomes at hand be drawn at once only while the frame has room, and never ahead of waiting ones", () => {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
  const half = NODES_PER_FRAME / 2;
  expect([roomNow(half), roomNow(half), roomNow(1)]).toEqual([true, true, false]);
  // A new frame has room again; one larger than a frame is drawn alone.
  while (frames.length > 0) frames.shift()!(0);
  expect([roomNow(NODES_PER_FRAME * 3), roomNow(1)]).toEqual([true, false]);
  while (frames.length > 0) frames.shift()!(0);
  drawSoon(1, () => {});
  expect(roomNow(1)).toBe(false);
});
