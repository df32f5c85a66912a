import { describe, expect, it, vi } from "vitest";
import { emitToolActivity, subscribeToolActivity } from "./toolActivityBus";

describe("the tool-activity bus", () => {
  it("calls listeners synchronously, in subscription order, until they unsubscribe", () => {
    const calls: string[] = [];
    const stopA = subscribeToolActivity((e) => calls.push(`a:${e.tool}:${e.activityType}`));
    const stopB = subscribeToolActivity((e) => calls.push(`b:${e.tool}`));

    emitToolActivity("vault", "create_credential");
    expect(calls).toEqual(["a:vault:create_credential", "b:vault"]);

    stopA();
    emitToolActivity("metadata", "scan_image");
    expect(calls).toEqual(["a:vault:create_credential", "b:vault", "b:metadata"]);
    stopB();
  });

  it("holds the same function once", () => {
    const listener = vi.fn();
    const stop1 = subscribeToolActivity(listener);
    const stop2 = subscribeToolActivity(listener);
    emitToolActivity("quiz-arena", "quiz_round");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith({ tool: "quiz-arena", activityType: "quiz_round" });
    stop1();
    stop2();
  });
});
