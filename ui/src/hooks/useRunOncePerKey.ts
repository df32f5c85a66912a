import { useEffect, useRef } from "react";

/** Tells a run whether it is still the card's latest one (and the card still shown). */
export type IsCurrentRun = () => boolean;

/**
 * Runs `run` once for each pair of input key and interface language: showing
 * the card again, or re-rendering it with the same pair, asks nothing. A run
 * that a newer one (or unmounting) has replaced sees `isCurrent()` turn false
 * and must drop whatever it still receives.
 */
export function useRunOncePerKey(key: string, language: string, run: (isCurrent: IsCurrentRun) => void): void {
  const last = useRef<{ key: string; language: string } | null>(null);
  const generation = useRef(0);
  const runRef = useRef(run);
  runRef.current = run;

  useEffect(() => {
    if (last.current && last.current.key === key && last.current.language === language) return;
    last.current = { key, language };
    const mine = ++generation.current;
    runRef.current(() => generation.current === mine);
  }, [key, language]);

  useEffect(
    () => () => {
      // Leaving the page ends every run; a development remount starts over.
      generation.current += 1;
      last.current = null;
    },
    [],
  );
}
