import { useEffect, useRef } from "react";

/**
 * Calls `onEscape` when Escape is pressed anywhere in the window, while
 * `active`. What stands on top takes the key first: the page below it (the
 * calculator clears on Escape) does not see it.
 */
export function useEscapeKey(onEscape: () => void, active = true): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const listener = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      latest.current();
    };
    window.addEventListener("keydown", listener, true);
    return () => window.removeEventListener("keydown", listener, true);
  }, [active]);
}
