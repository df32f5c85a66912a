import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { Suspense } from "react";
import type { Resource } from "i18next";
import { renderPage } from "@/testing/renderPage";
import { LANGUAGE_STORAGE_KEY, bundledResources } from "@/i18n/setup";
import { buildTranslator } from "@/i18n/translator";

const gateway = vi.hoisted(() => ({
  requests: [] as { prompt: string; resolve: (answer: string) => void; reject: (error: unknown) => void }[],
}));
vi.mock("@/services/aiGateway", () => ({
  completeChat: (messages: { content: string }[]) =>
    new Promise<string>((resolve, reject) => gateway.requests.push({ prompt: messages[0].content, resolve, reject })),
}));
const tracked = vi.hoisted(() => [] as string[]);
vi.mock("@/hooks/useTrackActivity", () => ({
  useTrackActivity: () => async (type: string) => void tracked.push(type),
}));

import PasswordCheckerPage from "./PasswordCheckerPage";

const answer = (tip: string) =>
  `ASSESSMENT: It holds up well enough.\nATTACK: I try the usual lists.\nRESULT: I failed this time.\nTIP: ${tip}`;

function type(text: string) {
  fireEvent.change(document.querySelector('input[name="password"]')!, { target: { value: text } });
}

afterEach(() => {
  cleanup();
  gateway.requests.length = 0;
  tracked.length = 0;
});

describe("password tester", () => {
  it("asks for a narrative from four characters on, by traits only, and shows the latest request's lines", async () => {
    renderPage("/dashboard/password-check", <PasswordCheckerPage />);
    type("Pa1");
    expect(gateway.requests).toHaveLength(0);
    type("Pa1!");
    type("Pa1!x");
    expect(gateway.requests).toHaveLength(2);
    for (const { prompt } of gateway.requests) expect(prompt).not.toMatch(/Pa1/);
    expect(gateway.requests[1].prompt).toContain("5 chars, uppercase, lowercase, numbers, special chars");

    // the later request answers first; the earlier one's late answer must not replace it
    await act(async () => gateway.requests[1].resolve(answer("Use a longer passphrase.")));
    await act(async () => gateway.requests[0].resolve(answer("Stale advice from before.")));
    expect(await screen.findByText("Use a longer passphrase.")).toBeTruthy();
    expect(screen.queryByText("Stale advice from before.")).toBeNull();
    expect(screen.getByText("Complete")).toBeTruthy();
  });

  it("asks again only when length, entropy or score change", () => {
    renderPage("/dashboard/password-check", <PasswordCheckerPage />);
    type("abcd");
    type("abce");
    expect(gateway.requests).toHaveLength(1);
    type("abcde");
    expect(gateway.requests).toHaveLength(2);
  });

  it("shows the card's one failure line and reports the first password of the visit once", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderPage("/dashboard/password-check", <PasswordCheckerPage />);
    type("hunter22");
    type("hunter222");
    await act(async () => gateway.requests[1].reject(new Error("API error: 500")));
    expect(await screen.findByText("Attack simulation unavailable.")).toBeTruthy();
    expect(log).toHaveBeenCalledWith("Attack narrative failed:", expect.any(Error));
    log.mockRestore();
    expect(tracked).toEqual(["check_password"]);
  });

  it("shows the next password's narrative after a failed one", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderPage("/dashboard/password-check", <PasswordCheckerPage />);
    type("abcd");
    await act(async () => gateway.requests[0].reject(new Error("API error: 500")));
    expect(await screen.findByText("Attack simulation unavailable.")).toBeTruthy();
    type("Abcdefgh1!");
    await act(async () => gateway.requests[1].resolve(answer("Keep it that long.")));
    expect(await screen.findByText("Keep it that long.")).toBeTruthy();
    expect(screen.queryByText("Attack simulation unavailable.")).toBeNull();
    log.mockRestore();
  });

  it("rates as it is typed", () => {
    renderPage("/dashboard/password-check", <PasswordCheckerPage />);
    expect(screen.getByTestId("ready-to-test")).toBeTruthy();
    type("Abcdef1");
    expect(screen.getByTestId("verdict").textContent).toContain("4/8");
    expect(screen.getByTestId("vulnerability")).toBeTruthy();
    expect(screen.getByText("Add special characters (!@#$%^&*)")).toBeTruthy();
    type("");
    expect(screen.getByTestId("ready-to-test")).toBeTruthy();
  });
});

describe("password tester with tables fetched on demand, as in the window", () => {
  it("never falls back to the loading state while a password is typed", async () => {
    const shared = ["common", "components", "nav", "scanAIAnalysis"];
    const sharedOnly: Resource = Object.fromEntries(
      Object.entries(bundledResources).map(([language, tables]) => [
        language,
        Object.fromEntries(Object.entries(tables).filter(([namespace]) => shared.includes(namespace))),
      ]),
    );
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "en");
    const i18n = buildTranslator(sharedOnly, {
      load: (language, namespace) => new Promise((resolve) => setTimeout(() => resolve(bundledResources[language]?.[namespace]), 5)),
    });
    // A suspended view is hidden until its tables come: the focused field
    // would lose the focus, and the keys typed next with it.
    const fallbacks: number[] = [];
    function Loading() {
      fallbacks.push(Date.now());
      return null;
    }
    renderPage(
      "/dashboard/password-check",
      <Suspense fallback={<Loading />}>
        <PasswordCheckerPage />
      </Suspense>,
      { i18n },
    );
    await screen.findByTestId("ready-to-test");
    const shownAt = fallbacks.length;
    for (const text of ["A", "Ab", "Abc", "Abcd", "Abcde"]) type(text);
    await screen.findByTestId("attack-narrative");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(fallbacks.length).toBe(shownAt);
    expect((document.querySelector('input[name="password"]') as HTMLInputElement).value).toBe("Abcde");
  });
});

describe("password tester in Arabic", () => {
  it("asks for the narrative in Arabic", async () => {
    renderPage("/dashboard/password-check", <PasswordCheckerPage />, { language: "ar" });
    type("abcd");
    await waitFor(() => expect(gateway.requests).toHaveLength(1));
    expect(gateway.requests[0].prompt).toMatch(/^You are a dramatic hacker\. Respond ONLY in Arabic\./);
  });
});
