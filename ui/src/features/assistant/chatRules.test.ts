import { describe, expect, it } from "vitest";
import { getLevelInfo } from "@/progress/levels";
import { failureLine, relativeTime, sessionTitle, systemPrompt, userContextBlock } from "./chatRules";
import { KNOWLEDGE_BASE_PROMPT } from "./knowledgeBase";

describe("failureLine", () => {
  it.each([
    [new Error("OpenRouter API error (500): Internal Server Error"), "Error: OpenRouter API error (500): Internal Server Error"],
    // The webview's word for a connection that never came about, without its kind in front.
    [new TypeError("Load failed"), "Error: Load failed"],
    ["plain text", "Error: plain text"],
    [new Error(""), "Error: Error"],
  ])("%s -> %s", (error, line) => {
    expect(failureLine(error)).toBe(line);
  });
});

describe("sessionTitle", () => {
  it.each([
    ["a".repeat(40), "a".repeat(40)],
    ["b".repeat(41), `${"b".repeat(40)}...`],
    ["How do I spot a phishing e-mail quickly?", "How do I spot a phishing e-mail quickly?"],
    ["كيف أحمي حسابي من الاختراق وسرقة كلمة المرور؟", "كيف أحمي حسابي من الاختراق وسرقة كلمة ال..."],
    [`${"c".repeat(39)}🔐🔐`, `${"c".repeat(39)}🔐...`],
  ])("%s", (question, title) => {
    expect(sessionTitle(question)).toBe(title);
  });
});

describe("the system message", () => {
  it.each([
    [
      0,
      "- Current Level: 1 (Rookie)",
      "- Current Tier: BRONZE (Levels 1-3 - Basic features)",
      "- XP needed for next level: 100 (need 100 total)",
      "(bronze)",
    ],
    [
      650,
      "- Current Level: 4 (Guardian)",
      "- Current Tier: SILVER (Levels 4-6 - Intermediate features)",
      "- XP needed for next level: 350 (need 1000 total)",
      "(silver)",
    ],
    [
      6000,
      "- Current Level: 10 (Cyber Supreme)",
      "- Current Tier: GOLD (Levels 7+ - Advanced features)",
      "- XP needed for next level: -500 (need 5500 total)",
      "(gold)",
    ],
  ])("at %i XP", (xp, level, tier, needed, tailored) => {
    const block = userContextBlock(xp, getLevelInfo(xp));
    expect(block.startsWith("\n\n## CURRENT USER CONTEXT (Non-personal)\n")).toBe(true);
    expect(block).toContain(`\n${level}\n${tier}\n- Current XP: ${xp}\n${needed}\n\nWhen responding:\n`);
    expect(block).toContain(`- Tailor examples to their tier level ${tailored}`);
  });

  it("is the knowledge base alone until progress is loaded", () => {
    expect(systemPrompt(null, getLevelInfo(0))).toBe(KNOWLEDGE_BASE_PROMPT);
    expect(systemPrompt({ xp: 5 }, getLevelInfo(5))).toBe(KNOWLEDGE_BASE_PROMPT + userContextBlock(5, getLevelInfo(5)));
  });

  it("tells the truth about this build", () => {
    expect(KNOWLEDGE_BASE_PROMPT).toContain("up to 200 MB");
    expect(KNOWLEDGE_BASE_PROMPT).not.toContain("/dashboard/terminal");
    expect(KNOWLEDGE_BASE_PROMPT).toContain("7 Knight (2200)");
  });
});

describe("relativeTime", () => {
  const t = (key: string, options?: { count: number }) => (options ? `${key}:${options.count}` : key);
  const now = Date.UTC(2026, 5, 15, 12);
  it.each([
    [undefined, ""],
    [now - 59_000, "timeJustNow"],
    [now - 60_000, "timeMinutesAgo:1"],
    [now - 59 * 60_000 - 59_000, "timeMinutesAgo:59"],
    [now - 3_600_000, "timeHoursAgo:1"],
    [now - 23.9 * 3_600_000, "timeHoursAgo:23"],
    [now - 24 * 3_600_000, "timeDaysAgo:1"],
    [now - 6.9 * 86_400_000, "timeDaysAgo:6"],
  ])("%s", (updatedAt, text) => {
    expect(relativeTime(updatedAt, now, t, "en")).toBe(text);
  });

  it("shows the short date after a week", () => {
    const then = now - 7 * 86_400_000;
    expect(relativeTime(then, now, t, "en-US")).toBe(new Date(then).toLocaleDateString("en-US"));
  });
});
