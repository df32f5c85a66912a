import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";

const gateway = vi.hoisted(() => ({ completeChat: vi.fn() }));
vi.mock("@/services/aiGateway", () => gateway);

import { emitToolActivity } from "@/tools/toolActivityBus";
import { useBuddyStore } from "./buddyStore";
import { buddyPrompt, buddyStorageKey, completeByActivity, parseBuddyAnswer, type BuddyChallenge } from "./challenges";
import { useBuddyTracking } from "./useBuddyTracking";

const THREE = [
  { title: "Scan it", description: "d1", tool: "link-scanner", difficulty: "easy", category: "Network" },
  { title: "Phish", description: "d2", tool: "phishing-dojo", difficulty: "medium", category: "Phishing", completed: true },
  { title: "Think", description: "d3", difficulty: "hard", category: "Privacy" },
];
const stored = (uid: string) => JSON.parse(localStorage.getItem(buddyStorageKey(uid)) ?? "null") as BuddyChallenge[] | null;

beforeEach(() => {
  localStorage.clear();
  gateway.completeChat.mockReset();
  useBuddyStore.getState().reset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the day's key", () => {
  it("counts the local calendar day", () => {
    expect(buddyStorageKey("u1", new Date(2026, 11, 14, 23, 59))).toBe("zelt_buddy_u1_Mon Dec 14 2026");
    expect(buddyStorageKey("u1", new Date(2026, 11, 15, 0, 1))).toBe("zelt_buddy_u1_Tue Dec 15 2026");
  });
});

describe("parseBuddyAnswer", () => {
  it.each([
    ["a bare array", JSON.stringify(THREE)],
    ["a json fence", "```json\n" + JSON.stringify(THREE) + "\n```"],
    ["a bare fence", "```\n" + JSON.stringify(THREE) + "\n```"],
  ])("reads %s and opens every challenge", (_name, answer) => {
    const list = parseBuddyAnswer(answer);
    expect(list).toHaveLength(3);
    expect(list.every((challenge) => challenge.completed === false)).toBe(true);
    expect(list[0]).toMatchObject({ title: "Scan it", tool: "link-scanner", category: "Network" });
  });

  it.each([
    ["an object", '{"title":"x"}'],
    ["prose", "Here are your challenges!"],
    ["a cut-off list", '[{"title":'],
  ])("refuses %s", (_name, answer) => {
    expect(() => parseBuddyAnswer(answer)).toThrow();
  });
});

describe("completeByActivity", () => {
  const list = parseBuddyAnswer(
    JSON.stringify([
      ...THREE,
      { title: "Quiz", description: "", tool: "quiz-arena" },
      { title: "?", description: "", tool: "no-such-tool" },
    ]),
  );
  it.each([
    ["scan_link", [true, false, false, false, false]],
    ["scan_file", null],
    ["ai_phishing_round", [false, true, false, false, false]],
    ["quiz_round", [false, false, false, true, false]],
  ] as const)("%s ticks %j", (type, ticked) => {
    const next = completeByActivity(list, type);
    expect(next && next.map((challenge) => challenge.completed)).toEqual(ticked);
  });
});

describe("the prompt", () => {
  it("carries the user's level, XP and streak, level 1 when none is known", () => {
    expect(buddyPrompt({ level: 4, xp: 650, streakDays: 3 })).toContain("User context: Level: 4, XP: 650, Streak: 3");
    expect(buddyPrompt(null)).toContain("User context: Level: 1, XP: 0, Streak: 0");
    expect(buddyPrompt(null).split("\n")).toHaveLength(8);
  });
});

describe("the day's list", () => {
  it("asks once, stores the answer, and reads it back on the next visit", async () => {
    gateway.completeChat.mockResolvedValue("```json\n" + JSON.stringify(THREE) + "\n```");
    await useBuddyStore.getState().load("u1", null);
    expect(useBuddyStore.getState().challenges.map((c) => c.title)).toEqual(["Scan it", "Phish", "Think"]);
    expect(stored("u1")).toHaveLength(3);
    await useBuddyStore.getState().load("u1", null);
    expect(gateway.completeChat).toHaveBeenCalledTimes(1);
    expect(gateway.completeChat.mock.calls[0][1]).toEqual({
      systemPrompt: "You are a cybersecurity coach generating daily challenges. Return valid JSON array only.",
      temperature: 0.85,
      maxTokens: 500,
    });
  });

  it.each([
    ["a failed request", () => gateway.completeChat.mockRejectedValue(new Error("API error: 500"))],
    ["an answer that is no list", () => gateway.completeChat.mockResolvedValue('{"title":"x"}')],
  ])("after %s shows the fallback without storing it, and asks again next time", async (_name, arrange) => {
    arrange();
    await useBuddyStore.getState().load("u1", null);
    expect(useBuddyStore.getState().challenges.map((c) => c.tool)).toEqual(["link-scanner", "password-check", "phishing-dojo"]);
    expect(stored("u1")).toBeNull();
    await useBuddyStore.getState().load("u1", null);
    expect(gateway.completeChat).toHaveBeenCalledTimes(2);
  });

  it("treats a stored value that does not parse as absent", async () => {
    localStorage.setItem(buddyStorageKey("u1"), "{not json");
    gateway.completeChat.mockResolvedValue(JSON.stringify(THREE));
    await useBuddyStore.getState().load("u1", null);
    expect(gateway.completeChat).toHaveBeenCalledTimes(1);
    expect(stored("u1")).toHaveLength(3);
  });

  it("a click turns a challenge over and stores the list", async () => {
    gateway.completeChat.mockResolvedValue(JSON.stringify(THREE));
    await useBuddyStore.getState().load("u1", null);
    useBuddyStore.getState().toggle(2);
    expect(stored("u1")?.[2].completed).toBe(true);
    useBuddyStore.getState().toggle(2);
    expect(stored("u1")?.[2].completed).toBe(false);
  });
});

describe("tracking from the layout", () => {
  it("ticks a stored challenge off when its tool runs, with the home page never visited", () => {
    localStorage.setItem(buddyStorageKey("u1"), JSON.stringify(parseBuddyAnswer(JSON.stringify(THREE))));
    const { unmount } = renderHook(() => useBuddyTracking("u1"));
    emitToolActivity("file-scanner", "scan_file");
    expect(stored("u1")?.[0].completed).toBe(false);
    emitToolActivity("link-scanner", "scan_link");
    expect(stored("u1")?.[0].completed).toBe(true);
    unmount();
    emitToolActivity("phishing-dojo", "phishing_round");
    expect(stored("u1")?.[1].completed).toBe(false);
  });

  it("updates the list the card shows, and only the signed-in user's", async () => {
    gateway.completeChat.mockRejectedValue(new Error("offline"));
    await useBuddyStore.getState().load("u1", null);
    renderHook(() => useBuddyTracking("u1"));
    emitToolActivity("password-check", "check_password");
    expect(useBuddyStore.getState().challenges[1].completed).toBe(true);
    expect(stored("u2")).toBeNull();
  });
});
