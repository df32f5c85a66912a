import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { completeChat } from "@/services/aiGateway";
import ScenarioSimulatorPage from "./ScenarioSimulatorPage";

vi.mock("@/services/activities", () => ({ addActivity: vi.fn(async () => "activity-id") }));
vi.mock("@/services/aiGateway", () => ({ completeChat: vi.fn() }));

const earnXp = vi.fn(async () => undefined);

beforeEach(() => {
  useAuthStore.setState({ user: { uid: "u1" } as User, loading: false });
  useProgressStore.setState({ earnXp });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("ScenarioSimulatorPage", () => {
  it("plays five rounds in Arabic and counts a failed judgement as nothing", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const verdicts = ['{"wasSafe": true, "consequence": "ok"}', '{"wasSafe": true}', "garbled", '{"wasSafe": "yes"}', '{"wasSafe": true}'];
    vi.mocked(completeChat).mockImplementation(async (messages) => {
      if (messages[0].content.startsWith("Generate")) return '{"scenario": "S", "choices": [], "topic": "T"}';
      return verdicts.shift() ?? "";
    });
    renderPage("/dashboard/scenario-simulator", <ScenarioSimulatorPage />, { language: "ar" });

    fireEvent.click(screen.getByTestId("tier-operator"));
    for (let round = 1; round <= 5; round += 1) {
      // An empty choices list is malformed: the fixed English scenario takes its place.
      fireEvent.click(await screen.findByTestId("choice-1"));
      await screen.findByTestId("outcome");
      fireEvent.click(screen.getByRole("button", { name: round < 5 ? "السيناريو التالي" : "عرض النتائج" }));
    }
    await screen.findByTestId("result-card");

    const prompts = vi.mocked(completeChat).mock.calls.map(([messages]) => messages[0].content);
    const rounds = prompts.filter((p) => p.startsWith("Generate")).map((p) => /Round: (\d) of 5/.exec(p)?.[1]);
    expect(rounds).toEqual(["1", "2", "3", "4", "5"]);
    expect(prompts.every((p) => p.includes("in Arabic"))).toBe(true);
    // safe, safe, failed, risky, safe: 15 + 15 + 0 + 5 + 15, best streak 2
    expect(earnXp).toHaveBeenCalledWith("u1", 50);
    expect(addActivity).toHaveBeenCalledWith("u1", "scenario_simulator", { correct: "3", total: "5", tier: "operator" });
    expect(screen.getByTestId("result-card").textContent).toContain("3/5");
    errors.mockRestore();
  });
});
