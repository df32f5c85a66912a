import { describe, expect, it } from "vitest";
import { perFrame } from "./perFrame";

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
