import { parseAiJson } from "@/lib/aiJson";
import type { ActivityType } from "@/progress/activities";
import { TOOL_ACTIVITY_TYPES } from "@/tools/registry";

export interface BuddyChallenge {
  title: string;
  description: string;
  /** a tool name such as "link-scanner" */
  tool?: string;
  difficulty?: string;
  category?: string;
  completed: boolean;
}

export const FALLBACK_CHALLENGES: readonly BuddyChallenge[] = [
  {
    title: "Scan a Recent Link",
    description: "Check a URL you visited recently for threats using the Link Scanner.",
    tool: "link-scanner",
    difficulty: "easy",
    category: "Network",
    completed: false,
  },
  {
    title: "Test Your Password",
    description: "Check your most-used password strength and see how a hacker would attack it.",
    tool: "password-check",
    difficulty: "easy",
    category: "Password",
    completed: false,
  },
  {
    title: "Phishing Practice",
    description: "Complete a round of Phishing Dojo to sharpen your detection skills.",
    tool: "phishing-dojo",
    difficulty: "medium",
    category: "Phishing",
    completed: false,
  },
];

export const freshFallback = (): BuddyChallenge[] => FALLBACK_CHALLENGES.map((challenge) => ({ ...challenge }));

/** The day's key: the local calendar day, as in "Mon Dec 14 2026". */
export function buddyStorageKey(uid: string, now: Date = new Date()): string {
  return `zelt_buddy_${uid}_${now.toDateString()}`;
}

export interface BuddyProgress {
  level?: number;
  xp?: number;
  streakDays?: number;
}

export const BUDDY_SYSTEM_PROMPT = "You are a cybersecurity coach generating daily challenges. Return valid JSON array only.";

export function buddyPrompt(progress: BuddyProgress | null): string {
  const context = `Level: ${progress?.level || 1}, XP: ${progress?.xp ?? 0}, Streak: ${progress?.streakDays ?? 0}`;
  const example =
    '[{"title": "Short challenge title", "description": "1-2 sentence description of what to do", ' +
    '"tool": "Optional: link to ZELT tool (link-scanner, password-check, phishing-dojo, quiz-arena, vault, encryption)", ' +
    '"difficulty": "easy/medium/hard", "category": "Password/Phishing/Privacy/Network"}]';
  return [
    "Generate 3 personalized daily cybersecurity challenges for a ZELT app user.",
    "",
    `User context: ${context}`,
    "",
    "Return ONLY valid JSON array:",
    example,
    "",
    "Make challenges specific, actionable, and completable in under 5 minutes.",
  ].join("\n");
}

/** The AI's answer as the day's list; throws when it is not a JSON list. */
export function parseBuddyAnswer(answer: string): BuddyChallenge[] {
  const parsed = parseAiJson(answer);
  if (!Array.isArray(parsed)) throw new Error("The challenge answer is not a list");
  return parsed.map((element) => ({ ...(typeof element === "object" && element ? element : {}), completed: false }) as BuddyChallenge);
}

/** A stored list, or null when the key holds nothing readable. */
export function readStoredChallenges(text: string | null): BuddyChallenge[] | null {
  if (text === null) return null;
  try {
    const parsed = JSON.parse(text) as unknown;
    return Array.isArray(parsed) ? (parsed as BuddyChallenge[]) : null;
  } catch {
    return null;
  }
}

/** Ticks off every open challenge whose tool the announced action belongs to. */
export function completeByActivity(list: readonly BuddyChallenge[], activityType: ActivityType): BuddyChallenge[] | null {
  let changed = false;
  const next = list.map((challenge) => {
    if (challenge.completed || !challenge.tool) return challenge;
    const types = (TOOL_ACTIVITY_TYPES as Record<string, readonly ActivityType[] | undefined>)[challenge.tool];
    if (!types?.includes(activityType)) return challenge;
    changed = true;
    return { ...challenge, completed: true };
  });
  return changed ? next : null;
}

/** "link-scanner" is named "link scanner": the first "-" becomes a blank. */
export const toolLabel = (tool: string) => tool.replace("-", " ");
