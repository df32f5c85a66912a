import { useEffect, useState } from "react";
import { COUNT_UP_DELAY_MS, COUNT_UP_STEP_MS } from "./securityPower";

/**
 * 0 at mount; 300 ms after each new score the counter starts again from 0 and
 * grows by ceil(score / 40) every 25 ms until it shows the score exactly. The
 * shown value keeps its last number until the first step.
 */
export function useCountUp(score: number): number {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    let counter = 0;
    let ticker: number | undefined;
    const step = Math.max(1, Math.ceil(score / 40));
    const start = window.setTimeout(() => {
      ticker = window.setInterval(() => {
        counter += step;
        if (counter >= score) {
          setShown(score);
          window.clearInterval(ticker);
        } else {
          setShown(counter);
        }
      }, COUNT_UP_STEP_MS);
    }, COUNT_UP_DELAY_MS);
    return () => {
      window.clearTimeout(start);
      window.clearInterval(ticker);
    };
  }, [score]);
  return shown;
}
