import { describe, expect, it } from "vitest";
import { createLatestGate } from "./latestRequest";

describe("latest request", () => {
  it("lets only the last started request deliver, whatever order they answer in", async () => {
    const gate = createLatestGate();
    const shown: string[] = [];
    const ask = (answer: string, delay: number) => {
      const ticket = gate.start();
      return new Promise<void>((done) =>
        setTimeout(() => {
          if (ticket.isLatest()) shown.push(answer);
          done();
        }, delay),
      );
    };
    await Promise.all([ask("first, answering last", 30), ask("second", 10), ask("third", 20)]);
    expect(shown).toEqual(["third"]);
  });

  it("makes every ticket stale on cancel", () => {
    const gate = createLatestGate();
    const ticket = gate.start();
    gate.cancel();
    expect(ticket.isLatest()).toBe(false);
  });
});
