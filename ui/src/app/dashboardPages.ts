import { DASHBOARD_PAGES } from "@/tools/registry";
import { PAGE_CODE, PAGE_FOLDER } from "./pageCode";
import type { PrefetchablePage } from "./pagePrefetch";
import { prefetchableLazy } from "./prefetchableLazy";

/** The dashboard's children, in the registry's order, each fetchable ahead of its first visit. */
export const DASHBOARD_CHILDREN = DASHBOARD_PAGES.map(({ route }) => ({ route, page: prefetchableLazy(PAGE_CODE[route]) }));

/** What the sidebar may fetch ahead: every dashboard page. */
export const PREFETCHABLE_PAGES: readonly PrefetchablePage[] = DASHBOARD_CHILDREN.map(({ route, page }) => ({
  path: `/dashboard/${route}`,
  code: page.prefetch,
  folder: PAGE_FOLDER[route],
}));
