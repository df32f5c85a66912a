import { useCallback, useEffect, useRef, useState } from "react";
import { SIMULATED_PROGRESS_CAP, nextSimulatedProgress } from "@/lib/simulatedProgress";

export interface SimulatedProgressOptions {
  /** time between steps, ms (200 unless given) */
  intervalMs?: number;
  /** each step is a random amount below this (15 unless given) */
  maxStep?: number;
}

/**
 * 0 whenever `busy` turns on, then a random step per tick up to 95, where the
 * timer stops; it also stops when `busy` turns off. `complete` shows 100 (on
 * success) and stops the timer, so no later tick takes the bar back down; the
 * value otherwise stays where it stopped.
 */
export function useSimulatedProgress(busy: boolean, { intervalMs = 200, maxStep = 15 }: SimulatedProgressOptions = {}) {
  const [progress, setProgress] = useState(0);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!busy) return;
    setProgress(0);
    let value = 0;
    const id = window.setInterval(() => {
      value = nextSimulatedProgress(value, maxStep, Math.random());
      setProgress(value);
      if (value >= SIMULATED_PROGRESS_CAP) window.clearInterval(id);
    }, intervalMs);
    timer.current = id;
    return () => window.clearInterval(id);
  }, [busy, intervalMs, maxStep]);
  const complete = useCallback(() => {
    window.clearInterval(timer.current);
    setProgress(100);
  }, []);
  const reset = useCallback(() => setProgress(0), []);
  return { progress, complete, reset };
}
