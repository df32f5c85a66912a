import { useCallback, useEffect, useState } from "react";
import { LAST_TIP_KEY, TIP_CHECK_MS, TIP_SHOWN_MS, randomTip, tipDue } from "./tips";
import { readStored, writeStored } from "./storage";

export interface ShownTip {
  text: string;
  /** when it was shown; keys the countdown bar so a newer tip restarts it */
  at: number;
}

/** Checks at once and every minute while active; a tip hides itself after 8 seconds. */
export function useTips(active: boolean) {
  const [tip, setTip] = useState<ShownTip | null>(null);

  useEffect(() => {
    if (!active) return;
    let hide: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      const now = Date.now();
      if (!tipDue(readStored(LAST_TIP_KEY), now)) return;
      setTip({ text: randomTip(), at: now });
      writeStored(LAST_TIP_KEY, String(now));
      clearTimeout(hide);
      hide = setTimeout(() => setTip(null), TIP_SHOWN_MS);
    };
    check();
    const interval = setInterval(check, TIP_CHECK_MS);
    return () => {
      clearInterval(interval);
      clearTimeout(hide);
      setTip(null);
    };
  }, [active]);

  const dismiss = useCallback(() => setTip(null), []);
  return { tip, dismiss };
}
