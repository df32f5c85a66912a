import { useEffect, useState } from "react";
import { COUNT_UP_DELAY_MS, COUNT_UP_STEP_MS, countUpSteps } from "./securityPower";

/**
 * 0 at mount; 300 ms after each new score the values of `countUpSteps` follow
 * one another every 25 ms. The shown value keeps its last number until the
 * first step.
 */
export function useCountUp(score: number): number {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    const steps = countUpSteps(score);
    let next = 0;
    let ticker: number | undefined;
    const start = window.setTimeout(() => {
      ticker = window.setInterval(() => {
        setShown(steps[next]);
        next += 1;
        if (next === steps.length) window.clearInterval(ticker);
      }, COUNT_UP_STEP_MS);
    }, COUNT_UP_DELAY_MS);
    return () => {
      window.clearTimeout(start);
      window.clearInterval(ticker);
    };
  }, [score]);
  return shown;
}
