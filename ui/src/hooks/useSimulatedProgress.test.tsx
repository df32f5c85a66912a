import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { nextSimulatedProgress } from "@/lib/simulatedProgress";
import { useSimulatedProgress } from "./useSimulatedProgress";

describe("nextSimulatedProgress", () => {
  it.each([
    [0, 15, 0, 0],
    [0, 15, 0.5, 7.5],
    [90, 15, 0.99, 95],
    [95, 15, 0.5, 95],
  ])("from %d with steps below %d and draw %d gives %d", (value, maxStep, random, next) => {
    expect(nextSimulatedProgress(value, maxStep, random)).toBeCloseTo(next);
  });
});

describe("useSimulatedProgress", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("starts at 0, climbs every tick, stops at 95, restarts at 0 and shows 100 on completion", () => {
    vi.spyOn(Math, "random").mockReturnValue(0.999);
    const { result, rerender } = renderHook(({ busy }) => useSimulatedProgress(busy, { intervalMs: 300, maxStep: 10 }), {
      initialProps: { busy: true },
    });
    expect(result.current.progress).toBe(0);
    act(() => vi.advanceTimersByTime(299));
    expect(result.current.progress).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.progress).toBeCloseTo(9.99);
    act(() => vi.advanceTimersByTime(300 * 20));
    expect(result.current.progress).toBe(95);
    expect(vi.getTimerCount()).toBe(0);

    rerender({ busy: false });
    act(() => result.current.complete());
    expect(result.current.progress).toBe(100);
    rerender({ busy: true });
    expect(result.current.progress).toBe(0);
    rerender({ busy: false });
    expect(vi.getTimerCount()).toBe(0);
  });
  it("keeps 100 once completed while the page still waits on its follow-up work", () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    const { result } = renderHook(() => useSimulatedProgress(true));
    act(() => vi.advanceTimersByTime(400));
    act(() => result.current.complete());
    act(() => vi.advanceTimersByTime(2000));
    expect(result.current.progress).toBe(100);
  });
});
