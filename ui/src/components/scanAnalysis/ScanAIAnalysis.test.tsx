import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import type { i18n as I18n } from "i18next";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";

const gateway = vi.hoisted(() => ({ streamChat: vi.fn() }));
vi.mock("@/services/aiGateway", () => ({ streamChat: gateway.streamChat }));

import { ScanAIAnalysis } from "./ScanAIAnalysis";
import type { ScanAnalysisInput } from "./scanAnalysisPrompt";
import { parseAnswersInProcess } from "@/testing/answerParsing";

// The page parses answers in a worker; this document has none.
parseAnswersInProcess();

const result: ScanAnalysisInput = {
  target: "https://example.com",
  status: "clean",
  stats: { malicious: 0, suspicious: 0, harmless: 60, undetected: 10 },
  detections: [],
  type: "link",
};

/** A stream the test feeds by hand. */
function controlledStream() {
  const queue: string[] = [];
  let wake: (() => void) | undefined;
  let finished = false;
  let failure: Error | undefined;
  async function* pieces() {
    for (;;) {
      while (queue.length) yield queue.shift()!;
      if (failure) throw failure;
      if (finished) return;
      await new Promise<void>((resolve) => (wake = resolve));
    }
  }
  const poke = () => act(async () => wake?.());
  return {
    pieces,
    push: (text: string) => (queue.push(text), poke()),
    end: () => ((finished = true), poke()),
    fail: (error: Error) => ((failure = error), poke()),
  };
}

let i18n: I18n;
const show = (data = result) => (
  <I18nextProvider i18n={i18n}>
    <ScanAIAnalysis scanData={data} />
  </I18nextProvider>
);

beforeEach(() => {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, "en");
  i18n = createTranslator();
  gateway.streamChat.mockReset();
});
afterEach(cleanup);

describe("AI analysis card", () => {
  it("streams the answer in, with the persona and options, then shows it complete", async () => {
    const stream = controlledStream();
    gateway.streamChat.mockReturnValue(stream.pieces());
    render(show());
    expect(screen.getByText("Analyzing scan results...")).toBeTruthy();
    expect(screen.getByText("Thinking")).toBeTruthy();
    const [messages, options] = gateway.streamChat.mock.calls[0];
    expect(messages).toHaveLength(1);
    expect(messages[0].role).toBe("user");
    expect(messages[0].content).toContain("URL: https://example.com");
    expect(options).toEqual({
      systemPrompt: expect.stringContaining("You are ZELT's AI security analyst."),
      temperature: 0.6,
      maxTokens: 800,
    });
    await stream.push("All ");
    expect(screen.getByTestId("scan-ai-answer").textContent).toContain("All");
    expect(screen.getByText("Still analyzing...")).toBeTruthy();
    await stream.push("**good**. <img src=x onerror=alert(1)>");
    await stream.end();
    await waitFor(() => expect(screen.getByText("Complete")).toBeTruthy());
    expect(screen.getByText("Powered by Rivo AI")).toBeTruthy();
    const shown = screen.getByTestId("scan-ai-answer");
    expect(shown.querySelector("strong")?.textContent).toBe("good");
    expect(shown.querySelector("img")).toBeNull();
    expect(shown.textContent).toContain("All good. <img src=x onerror=alert(1)>");
  });

  it("asks once per result and language: a re-render asks nothing, a language change asks again", async () => {
    gateway.streamChat.mockImplementation(async function* () {
      yield "ok";
    });
    const { rerender } = render(show());
    rerender(show({ ...result, stats: { ...result.stats } }));
    await waitFor(() => expect(screen.getByText("Complete")).toBeTruthy());
    expect(gateway.streamChat).toHaveBeenCalledTimes(1);

    await act(async () => void (await i18n.changeLanguage("ar")));
    await waitFor(() => expect(gateway.streamChat).toHaveBeenCalledTimes(2));
    expect(gateway.streamChat.mock.calls[1][0][0].content).toContain("Write your entire response in Arabic.");

    rerender(show({ ...result, status: "malicious" }));
    await waitFor(() => expect(gateway.streamChat).toHaveBeenCalledTimes(3));
  });

  it("never lets an earlier stream's pieces into a newer answer", async () => {
    const first = controlledStream();
    const second = controlledStream();
    gateway.streamChat.mockReturnValueOnce(first.pieces()).mockReturnValueOnce(second.pieces());
    render(show());
    await first.push("old ");
    await act(async () => void (await i18n.changeLanguage("ar")));
    await second.push("جديد");
    await first.push("stale");
    await second.end();
    await waitFor(() => expect(screen.getByText("اكتمل")).toBeTruthy());
    expect(screen.getByTestId("scan-ai-answer").textContent).toBe("جديد");
  });

  it("shows the fixed failure line, and the console gets the cause", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    gateway.streamChat.mockImplementation(async function* () {
      yield* [];
      throw new Error("API error: 500");
    });
    render(show());
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("AI analysis unavailable. Please try again later."));
    expect(log).toHaveBeenCalledWith("AI analysis failed:", expect.any(Error));
    expect(screen.queryByText("Complete")).toBeNull();
    log.mockRestore();
  });
});
