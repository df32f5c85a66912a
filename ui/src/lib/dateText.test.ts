import { describe, expect, it } from "vitest";
import { dateText, dateTimeText } from "./dateText";
import { historyDate, shownHistoryDate } from "./localHistory";

// Built from local clock parts, so the table holds in any time zone.
const evening = new Date(2026, 11, 15, 23, 1, 6);
const morning = new Date(2026, 0, 5, 9, 7, 0);

describe("dates in the interface language", () => {
  it.each([
    ["en", evening, "12/15/2026, 11:01:06 PM", "12/15/2026"],
    ["en", morning, "1/5/2026, 9:07:00 AM", "1/5/2026"],
    // Arabic order and words, Western digits; the marks keep the parts in order right to left.
    ["ar", evening, "15\u200F/12\u200F/2026، 11:01:06 م", "15\u200F/12\u200F/2026"],
    ["ar", morning, "5\u200F/1\u200F/2026، 9:07:00 ص", "5\u200F/1\u200F/2026"],
    ["ar-EG", evening, "15\u200F/12\u200F/2026، 11:01:06 م", "15\u200F/12\u200F/2026"],
    // A code Intl cannot read falls back to English rather than failing.
    ["not a language!", evening, "12/15/2026, 11:01:06 PM", "12/15/2026"],
  ])("%s: %s", (language, when, full, short) => {
    expect(dateTimeText(when, language)).toBe(full);
    expect(dateText(when, language)).toBe(short);
    expect(historyDate(language, when)).toBe(full);
  });

  it("shows a history record in the current language from its id, whatever text it stored", () => {
    const entry = { id: String(evening.getTime()), date: "12/15/2026, 11:01:06 PM" };
    expect(shownHistoryDate(entry, "ar")).toBe("15\u200F/12\u200F/2026، 11:01:06 م");
    expect(shownHistoryDate(entry, "en")).toBe("12/15/2026, 11:01:06 PM");
  });

  it.each(["", "abc", "12e5", "-5", "0", "99999999999999999999"])("keeps the stored text for the id %j", (id) => {
    expect(shownHistoryDate({ id, date: "stored text" }, "ar")).toBe("stored text");
  });
});
