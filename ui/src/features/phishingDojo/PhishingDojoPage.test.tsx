import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { completeChat } from "@/services/aiGateway";
import { subscribeToolActivity } from "@/tools/toolActivityBus";
import PhishingDojoPage from "./PhishingDojoPage";

vi.mock("@/services/activities", () => ({ addActivity: vi.fn(async () => "activity-id") }));
vi.mock("@/services/dailyTasks", () => ({ completeDailyTask: vi.fn(async () => ({})) }));
vi.mock("@/services/aiGateway", () => ({ completeChat: vi.fn() }));

const earnXp = vi.fn(async () => undefined);

const email = (subject: string) =>
  JSON.stringify({ sender: "S", senderEmail: "s@example.com", subject, body: "B", isPhishing: true, redFlags: [], explanation: "E" });

beforeEach(() => {
  useAuthStore.setState({ user: { uid: "u1" } as User, loading: false });
  useProgressStore.setState({ progress: null, earnXp, fetchProgress: vi.fn(async () => undefined) });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("PhishingDojoPage in AI mode", () => {
  it("writes five e-mails, standing in for a failed request, and awards the round once", async () => {
    vi.mocked(completeChat)
      .mockResolvedValueOnce(email("First"))
      .mockRejectedValueOnce(new Error("API error: 503"))
      .mockResolvedValueOnce(email("Third"))
      .mockResolvedValueOnce(email("Fourth"))
      .mockResolvedValueOnce(email("Fifth"));
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const announced = vi.fn();
    const unsubscribe = subscribeToolActivity(announced);
    renderPage("/dashboard/phishing-dojo", <PhishingDojoPage />);

    fireEvent.click(screen.getByTestId("mode-ai"));
    fireEvent.click(screen.getByRole("button", { name: "Enter the Dojo" }));
    const subjects: string[] = [];
    for (let n = 1; n <= 5; n += 1) {
      await waitFor(() => expect(screen.getByTestId("position").textContent).toBe(`${n}/5`));
      subjects.push(screen.getByTestId("email-subject").textContent ?? "");
      fireEvent.click(screen.getByRole("button", { name: "Report as Fake" }));
      fireEvent.click(screen.getByRole("button", { name: n < 5 ? "Next Email" : "See Results" }));
    }
    await screen.findByTestId("result-card");

    expect(subjects[0]).toBe("First");
    expect(subjects[1]).not.toBe("");
    expect(subjects.slice(2)).toEqual(["Third", "Fourth", "Fifth"]);
    const prompts = vi.mocked(completeChat).mock.calls.map(([messages]) => messages[0].content);
    expect(prompts[4]).toContain(`Avoid these topics already used: ${subjects.slice(0, 4).join(", ")}`);
    expect(screen.getByTestId("result-card").textContent).toContain("AI Challenge Complete!");
    // The stand-in e-mail is a table row, phishing or not: the award follows the verdicts given.
    const round = vi.mocked(addActivity).mock.calls.find(([, type]) => type === "ai_phishing_round");
    expect(round?.[2]).toMatchObject({ total: "5", tier: "cadet", mode: "ai" });
    expect(announced).toHaveBeenCalledWith({ tool: "phishing-dojo", activityType: "ai_phishing_round" });
    unsubscribe();
    errors.mockRestore();
  });
});
