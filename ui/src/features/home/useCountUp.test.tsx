import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { countUpSteps } from "./securityPower";
import { useCountUp } from "./useCountUp";

afterEach(() => {
  vi.useRealTimers();
});

describe("useCountUp", () => {
  it("shows the count-up's steps after the delay, and starts again from 0 on a new score", () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ score }) => useCountUp(score), { initialProps: { score: 10 } });
    const shownEveryStep = (steps: number) =>
      Array.from({ length: steps }, () => {
        act(() => vi.advanceTimersByTime(25));
        return result.current;
      });
    act(() => vi.advanceTimersByTime(300));
    expect(result.current).toBe(0);
    expect(shownEveryStep(12)).toEqual([...countUpSteps(10), 10, 10]);

    rerender({ score: 100 });
    act(() => vi.advanceTimersByTime(300));
    expect(result.current).toBe(10);
    expect(shownEveryStep(34)).toEqual(countUpSteps(100));
  });
});
