// A page's code and texts fetched before its first visit, so that the visit
// draws at once as a revisit does: every listed page while the window is idle,
// and a page as soon as its link is pointed at or focused.
import { useEffect, type FocusEvent, type PointerEvent } from "react";
import i18n, { featureNamespaces } from "@/i18n/windowTranslator";
import { whenIdle } from "@/lib/idle";

export interface PrefetchablePage {
  /** the path its links lead to */
  path: string;
  /** starts fetching its code; may be called again */
  code: () => void;
  /** its feature folder, whose text tables it reads */
  folder: string;
}

const fetched = new Set<string>();

/** Starts fetching one page's code and texts, once per path. */
export function prefetchPage(page: PrefetchablePage): void {
  if (fetched.has(page.path)) return;
  fetched.add(page.path);
  page.code();
  // The current language and its fallbacks; a failure is left to the visit, which asks again.
  i18n.loadNamespaces(featureNamespaces(page.folder)).catch(() => undefined);
}

/**
 * Fetches the pages one per idle moment, in order, starting `startAfterMs`
 * after the call and never while something on screen is loading (busy), so
 * that the page shown has its own code and data first; answers a cancel.
 */
export function prefetchWhenIdle(pages: readonly PrefetchablePage[], startAfterMs = 1000): () => void {
  let stopped = false;
  let cancel = () => undefined as void;
  const step = (index: number) => {
    if (stopped || index >= pages.length) return;
    cancel = whenIdle(() => {
      // Whatever the screen is still loading comes first.
      if (document.querySelector('[aria-busy="true"]')) return step(index);
      prefetchPage(pages[index]);
      step(index + 1);
    });
  };
  const start = setTimeout(() => step(0), startAfterMs);
  return () => {
    stopped = true;
    clearTimeout(start);
    cancel();
  };
}

/**
 * Handlers for a container of links (a sidebar): pointing at or focusing a
 * link to one of `pages` fetches that page. Pages are prefetched while idle too.
 */
export function usePagePrefetch(pages: readonly PrefetchablePage[]) {
  useEffect(() => prefetchWhenIdle(pages), [pages]);
  const onIntent = (event: PointerEvent<HTMLElement> | FocusEvent<HTMLElement>) => {
    const link = (event.target as Element).closest?.("a[href]");
    if (!link) return;
    const path = new URL(link.getAttribute("href")!, window.location.href).pathname;
    const page = pages.find((p) => p.path === path);
    if (page) prefetchPage(page);
  };
  return { onPointerOver: onIntent, onFocus: onIntent };
}

/** Forgets what was fetched (for tests). */
export function resetPagePrefetch(): void {
  fetched.clear();
}
