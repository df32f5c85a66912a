import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { completeChat } from "@/services/aiGateway";
import SecurityPosturePage from "./SecurityPosturePage";

vi.mock("@/services/activities", () => ({ addActivity: vi.fn(async () => "activity-id") }));
vi.mock("@/services/aiGateway", () => ({ completeChat: vi.fn() }));

const earnXp = vi.fn(async () => undefined);

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  useAuthStore.setState({ user: { uid: "u1" } as User, loading: false });
  useProgressStore.setState({ earnXp });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
});

async function answerAll(option: "A" | "B" | "C" | "D") {
  fireEvent.click(screen.getByRole("button", { name: "Start Assessment" }));
  for (let question = 1; question <= 15; question += 1) {
    expect(screen.getByTestId("position").textContent).toBe(`${question}/15`);
    expect(screen.queryByRole("button", { name: "Analyze My Security Posture" })).toBeNull();
    // Each question takes the focus, so the keyboard goes on from where it was.
    expect(document.activeElement).toBe(screen.getByTestId("posture-option-A"));
    fireEvent.click(screen.getByTestId(`posture-option-${option}`));
    await act(async () => vi.advanceTimersByTimeAsync(300));
  }
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Analyze My Security Posture" }));
}

describe("SecurityPosturePage", () => {
  it("reports locally when the gateway fails, records the page's percentage, and retries a failed write alone", async () => {
    vi.mocked(completeChat).mockRejectedValue(new Error("API error: 500"));
    vi.mocked(addActivity).mockRejectedValueOnce(new Error("offline"));
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderPage("/dashboard/security-posture", <SecurityPosturePage />);
    await answerAll("D");
    fireEvent.click(screen.getByRole("button", { name: "Analyze My Security Posture" }));

    await screen.findByTestId("save-failure");
    fireEvent.click(screen.getByRole("button", { name: "Try Again" }));
    await screen.findByTestId("posture-report");

    expect(completeChat).toHaveBeenCalledTimes(1);
    expect(earnXp).toHaveBeenCalledTimes(1);
    expect(earnXp).toHaveBeenCalledWith("u1", 25);
    expect(addActivity).toHaveBeenLastCalledWith("u1", "security_posture", { score: "100" });
    expect(screen.getByTestId("posture-grade").textContent).toBe("A");
    expect(screen.getAllByTestId("posture-category-score").map((card) => card.textContent?.match(/\d+$/)?.[0])).toEqual([
      "100",
      "90",
      "100",
      "95",
    ]);
    expect(errors).toHaveBeenCalledWith("Posture analysis failed:", expect.anything());
    errors.mockRestore();
  });

  it.each([
    { name: "an analysis that ends on the page awards and records once", leaves: false, writes: 1 },
    { name: "leaving while the analysis runs writes nothing when its answer arrives", leaves: true, writes: 0 },
  ])("$name", async ({ leaves, writes }) => {
    let answer: (reply: string) => void = () => undefined;
    vi.mocked(completeChat).mockImplementation(() => new Promise<string>((resolve) => (answer = resolve)));
    const { unmount } = renderPage("/dashboard/security-posture", <SecurityPosturePage />);
    await answerAll("B");
    fireEvent.click(screen.getByRole("button", { name: "Analyze My Security Posture" }));
    await screen.findByTestId("posture-analyzing");
    expect(completeChat).toHaveBeenCalledTimes(1);

    if (leaves) unmount();
    await act(async () => {
      answer(JSON.stringify({ overallGrade: "B", overallScore: 70, summary: "Fine." }));
      await vi.advanceTimersByTimeAsync(50);
    });

    if (!leaves) await screen.findByTestId("posture-report");
    expect(earnXp).toHaveBeenCalledTimes(writes);
    expect(addActivity).toHaveBeenCalledTimes(writes);
  });

  it("keeps the answers when the language changes mid-way", async () => {
    const { i18n } = renderPage("/dashboard/security-posture", <SecurityPosturePage />);
    fireEvent.click(screen.getByRole("button", { name: "Start Assessment" }));
    fireEvent.click(screen.getByTestId("posture-option-B"));
    await act(async () => vi.advanceTimersByTimeAsync(300));
    await act(async () => {
      await i18n.changeLanguage("ar");
    });
    expect(screen.getByTestId("posture-question").textContent).toBe("كم مرة تغيّر كلمات مرورك؟");
    expect(screen.getByTestId("position").textContent).toBe("2/15");
  });
});
