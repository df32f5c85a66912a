import type { LevelInfo } from "@/progress/levels";
import { dateText } from "@/lib/dateText";
import { KNOWLEDGE_BASE_PROMPT } from "./knowledgeBase";

const TITLE_LENGTH = 40;

/** A new session's title: the first question, cut at 40 characters. */
export function sessionTitle(question: string): string {
  // By code point, so an emoji at the cut is never split in half.
  const characters = Array.from(question);
  return characters.length <= TITLE_LENGTH ? question : `${characters.slice(0, TITLE_LENGTH).join("")}...`;
}

type Tier = "bronze" | "silver" | "gold";

const TIER_RANGES: Record<Tier, string> = {
  bronze: "Levels 1-3 - Basic features",
  silver: "Levels 4-6 - Intermediate features",
  gold: "Levels 7+ - Advanced features",
};

function tierOf(level: number): Tier {
  if (level >= 7) return "gold";
  if (level >= 4) return "silver";
  return "bronze";
}

/** The level block that follows the knowledge base; the user's name and data never go in it. */
export function userContextBlock(xp: number, levelInfo: LevelInfo): string {
  const tier = tierOf(levelInfo.level);
  return [
    "",
    "",
    "## CURRENT USER CONTEXT (Non-personal)",
    `- Current Level: ${levelInfo.level} (${levelInfo.title})`,
    `- Current Tier: ${tier.toUpperCase()} (${TIER_RANGES[tier]})`,
    `- Current XP: ${xp}`,
    `- XP needed for next level: ${levelInfo.xpForNext - xp} (need ${levelInfo.xpForNext} total)`,
    "",
    "When responding:",
    `- Tailor examples to their tier level (${tier})`,
    "- If they ask about locked features, mention the level requirement",
    "- Encourage them to earn more XP to reach the next tier",
  ].join("\n");
}

export function systemPrompt(progress: { xp: number } | null, levelInfo: LevelInfo | null): string {
  return progress && levelInfo ? KNOWLEDGE_BASE_PROMPT + userContextBlock(progress.xp, levelInfo) : KNOWLEDGE_BASE_PROMPT;
}

/** A failed question's on-screen line: "Error: " and the failure's message, said once. */
export function failureLine(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return `Error: ${message.trim() || String(error)}`;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

type Translate = (key: string, options?: { count: number }) => string;

/** "just now", minutes, hours or days ago, or a short date after a week. */
export function relativeTime(updatedAt: number | undefined, now: number, t: Translate, locale: string): string {
  if (updatedAt === undefined) return "";
  const age = now - updatedAt;
  if (age < MINUTE) return t("timeJustNow");
  if (age < HOUR) return t("timeMinutesAgo", { count: Math.floor(age / MINUTE) });
  if (age < DAY) return t("timeHoursAgo", { count: Math.floor(age / HOUR) });
  if (age < 7 * DAY) return t("timeDaysAgo", { count: Math.floor(age / DAY) });
  return dateText(new Date(updatedAt), locale);
}
