import type { LucideIcon } from "lucide-react";
import { House } from "lucide-react";
import { DASHBOARD_PATH, TOOL_GROUPS, dashboardPath, pagesInSection, type RegisteredPage } from "@/tools/registry";

export interface NavLinkEntry {
  /** `nav:` key of the label */
  label: string;
  to: string;
  icon: LucideIcon;
}

export interface NavGroup {
  /** `nav:` key of the heading */
  heading: string;
  links: readonly NavLinkEntry[];
}

function linksOf(pages: readonly RegisteredPage[]): NavLinkEntry[] {
  return pages.map((page) => ({
    label: page.nav?.label ?? page.route,
    to: dashboardPath(page.route),
    icon: page.icon,
  }));
}

export const HOME_LINK: NavLinkEntry = { label: "home", to: DASHBOARD_PATH, icon: House };

/** Between Home and the groups (Ask Rivo). */
export const TOP_LINKS: readonly NavLinkEntry[] = linksOf(pagesInSection("top"));

export const NAV_GROUPS: readonly NavGroup[] = TOOL_GROUPS.map((group) => ({
  heading: group.navHeading,
  links: linksOf(pagesInSection(group.id)),
}));

/** Below the rule, before Log Out (Settings). */
export const BOTTOM_LINKS: readonly NavLinkEntry[] = linksOf(pagesInSection("bottom"));
