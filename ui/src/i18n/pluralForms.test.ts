import { describe, expect, it } from "vitest";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "./setup";

function textIn(language: string) {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  const i18n = createTranslator();
  return (namespace: string, key: string, count: number) => i18n.getFixedT(null, namespace)(key, { count });
}

describe("counted texts", () => {
  const en = textIn("en");
  it.each([
    ["linkScanner", "logsSaved", 1, "1 Log Saved"],
    ["linkScanner", "logsSaved", 0, "0 Logs Saved"],
    ["linkScanner", "logsSaved", 10, "10 Logs Saved"],
    ["linkScanner", "securityChecks", 1, "1 Security Check"],
    ["linkScanner", "securityChecks", 72, "72 Security Checks"],
    ["linkScanner", "communityBasedOn", 1, "Based on feedback from 1 security researcher."],
    ["linkScanner", "communityBasedOn", 2, "Based on feedback from 2 security researchers."],
    ["fileScanner", "filesTracked", 1, "1 File Tracked"],
    ["fileScanner", "filesTracked", 3, "3 Files Tracked"],
    ["fileScanner", "securityChecks", 1, "1 Security Check"],
    ["fileScanner", "securityChecks", 0, "0 Security Checks"],
    ["imagePrivacy", "photosTracked", 1, "1 Photo Tracked"],
    ["imagePrivacy", "photosTracked", 7, "7 Photos Tracked"],
    ["dashboard", "recentActions", 0, "No actions yet"],
    ["dashboard", "recentActions", 1, "Your last 1 action"],
    ["dashboard", "recentActions", 5, "Your last 5 actions"],
  ])("English %s:%s with %i: %s", (namespace, key, count, expected) => {
    expect(en(namespace, key, count)).toBe(expected);
  });

  const ar = textIn("ar");
  it.each([
    // Days and hours take the six Arabic forms; the minutes keep their short text.
    ["dashboard", "timeDaysAgo", 1, "منذ يوم"],
    ["dashboard", "timeDaysAgo", 2, "منذ يومين"],
    ["dashboard", "timeDaysAgo", 3, "منذ 3 أيام"],
    ["dashboard", "timeDaysAgo", 11, "منذ 11 يومًا"],
    ["dashboard", "timeDaysAgo", 100, "منذ 100 يوم"],
    ["dashboard", "timeHoursAgo", 1, "منذ ساعة"],
    ["dashboard", "timeHoursAgo", 2, "منذ ساعتين"],
    ["dashboard", "timeHoursAgo", 5, "منذ 5 ساعات"],
    ["dashboard", "timeHoursAgo", 23, "منذ 23 ساعة"],
    ["dashboard", "timeMinutesAgo", 5, "منذ 5 د"],
    ["aiAgent", "timeDaysAgo", 2, "منذ يومين"],
    ["aiAgent", "timeDaysAgo", 6, "منذ 6 أيام"],
    ["aiAgent", "timeHoursAgo", 12, "منذ 12 ساعة"],
    ["aiAgent", "timeMinutesAgo", 40, "منذ 40 د"],
  ])("Arabic %s:%s with %i: %s", (namespace, key, count, expected) => {
    expect(ar(namespace, key, count)).toBe(expected);
  });
});
