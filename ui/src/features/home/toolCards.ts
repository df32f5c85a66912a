import type { LucideIcon } from "lucide-react";
import { TOOL_GROUPS, cardXp, dashboardPath, pagesInSection } from "@/tools/registry";

export interface ToolCard {
  /** `nav:` key */
  name: string;
  /** `dashboard:` key */
  description: string;
  to: string;
  xp: number;
  icon: LucideIcon;
  /** the icon badge's colours */
  tint: string;
}

export interface ToolCardGroup {
  /** key with its namespace */
  heading: string;
  cards: readonly ToolCard[];
}

/** The home page's cards: the registry's grouped tools, in the sidebar's order. */
export const TOOL_CARD_GROUPS: readonly ToolCardGroup[] = TOOL_GROUPS.map((group) => ({
  heading: group.cardHeading,
  cards: pagesInSection(group.id).flatMap((page) =>
    page.card && page.nav
      ? [
          {
            name: page.nav.label,
            description: page.card.description,
            to: dashboardPath(page.route),
            xp: cardXp(page),
            icon: page.icon,
            tint: page.card.tint,
          },
        ]
      : [],
  ),
}));
