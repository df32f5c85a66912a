import { useEffect } from "react";
import { useLocation } from "react-router-dom";

export const SCROLL_RESET_DELAY_MS = 10;

export function resetScrollPositions(): void {
  const targets = [document.documentElement, document.body, document.querySelector(".overflow-y-auto"), document.querySelector("main")];
  for (const element of targets) if (element) element.scrollTop = 0;
}

/** Resets scroll positions after every change of path (not of query or fragment). */
export function ScrollToTop() {
  const { pathname } = useLocation();
  useEffect(() => {
    // Waits for the new page to be laid out before resetting.
    const timer = window.setTimeout(resetScrollPositions, SCROLL_RESET_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [pathname]);
  return null;
}
