import { describe, expect, it } from "vitest";
import { pacedFrames, perFrame } from "./perFrame";

// A source the test feeds by hand, and frames the test draws by hand.
function controlled() {
  const queue: Array<{ piece?: string; error?: unknown; end?: boolean }> = [];
  let wake: (() => void) | null = null;
  const push = (item: (typeof queue)[number]) => {
    queue.push(item);
    wake?.();
  };
  async function* source() {
    while (true) {
      if (!queue.length) await new Promise<void>((r) => (wake = r));
      const item = queue.shift()!;
      if (item.error) throw item.error;
      if (item.end) return;
      yield item.piece!;
    }
  }
  const frames: Array<() => void> = [];
  const frame = () => new Promise<void>((r) => frames.push(r));
  const drawFrame = () => frames.shift()?.();
  return { source: source(), push, frame, drawFrame, framesWaiting: () => frames.length };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("perFrame", () => {
  it("joins the pieces of one frame into one update and keeps their order across frames", async () => {
    const c = controlled();
    const got: string[] = [];
    const done = (async () => {
      for await (const text of perFrame(c.source, c.frame)) got.push(text);
    })();
    for (const piece of ["a", "b", "c"]) c.push({ piece });
    await settle();
    expect(got).toEqual([]);
    c.drawFrame();
    await settle();
    expect(got).toEqual(["abc"]);
    c.push({ piece: "d" });
    c.push({ piece: "e" });
    await settle();
    c.drawFrame();
    await settle();
    c.push({ end: true });
    await done;
    expect(got).toEqual(["abc", "de"]);
  });

  it("hands over what arrived before a failure, then throws it", async () => {
    const c = controlled();
    const got: string[] = [];
    c.push({ piece: "kept " });
    c.push({ piece: "text" });
    c.push({ error: new Error("stream broke") });
    await expect(
      (async () => {
        for await (const text of perFrame(c.source, c.frame)) got.push(text);
      })(),
    ).rejects.toThrow("stream broke");
    expect(got.join("")).toBe("kept text");
  });

  it("waits for no frame once the stream has ended", async () => {
    const c = controlled();
    c.push({ piece: "last" });
    c.push({ end: true });
    const got: string[] = [];
    for await (const text of perFrame(c.source, c.frame)) got.push(text);
    expect(got).toEqual(["last"]);
  });
});

describe("pacedFrames", () => {
  // A display whose frames come every 16 ms, and an update that holds the
  // first frame after it for `costMs` (the page drawing it).
  function display(costs: number[]) {
    let now = 0;
    let updatePending = false;
    const frame = async () => {
      // A frame comes after whatever the caller does at once (its update).
      await new Promise((r) => setTimeout(r, 0));
      now += 16;
      if (updatePending) {
        updatePending = false;
        now += costs.shift() ?? 0;
      }
    };
    return { frame, clock: () => now, update: () => (updatePending = true), now: () => now };
  }

  it.each([
    // what drawing each update costs beyond its frame -> when the updates are handed over
    { costs: [0, 0, 0], at: [16, 32, 48] },
    { costs: [48, 0, 0], at: [16, 128, 144] },
    // A very slow update holds the next one back by at most a quarter second.
    { costs: [1000, 0], at: [16, 1288] },
  ])("leaves the window as long again as an update cost it: $costs", async ({ costs, at }) => {
    const d = display(costs);
    const paced = pacedFrames(d.frame, d.clock);
    const handedOver: number[] = [];
    for (let i = 0; i < at.length; i++) {
      await paced();
      handedOver.push(d.now());
      d.update();
    }
    expect(handedOver).toEqual(at);
  });
});
