import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { completeDailyTask } from "@/services/dailyTasks";
import QuizArenaPage from "./QuizArenaPage";

vi.mock("@/services/activities", () => ({ addActivity: vi.fn(async () => "activity-id") }));
vi.mock("@/services/dailyTasks", () => ({ completeDailyTask: vi.fn(async () => ({})) }));

const earnXp = vi.fn(async () => undefined);
const fetchProgress = vi.fn(async () => undefined);

function renderQuiz() {
  return renderPage("/dashboard/quiz-arena", <QuizArenaPage />);
}

/** Answers every question with option B and stops on the last one, answered. */
function playToLastQuestion() {
  fireEvent.click(screen.getByRole("button", { name: "Start Quiz" }));
  for (let question = 1; question <= 5; question += 1) {
    fireEvent.click(screen.getByTestId("option-B"));
    if (question < 5) fireEvent.click(screen.getByRole("button", { name: "Next Question" }));
  }
}

beforeEach(() => {
  useAuthStore.setState({ user: { uid: "u1" } as User, loading: false });
  useProgressStore.setState({ progress: null, earnXp, fetchProgress });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("QuizArenaPage", () => {
  it("plays cadet questions while no progress is loaded and fetches it", () => {
    renderQuiz();
    expect(fetchProgress).toHaveBeenCalledWith("u1");
    expect(screen.getByTestId("tier-badge").textContent).toContain("Cadet");
    playToLastQuestion();
    expect(screen.getByTestId("position").textContent).toBe("5/5");
  });

  it("awards a round once, however often See Results is pressed", async () => {
    renderQuiz();
    playToLastQuestion();
    const seeResults = screen.getByRole("button", { name: "See Results" });
    fireEvent.click(seeResults);
    fireEvent.click(seeResults);
    await screen.findByTestId("result-card");
    const roundRecords = vi.mocked(addActivity).mock.calls.filter(([, type]) => type === "quiz_round");
    expect(roundRecords).toHaveLength(1);
    expect(completeDailyTask).toHaveBeenCalledTimes(1);
    expect(completeDailyTask).toHaveBeenCalledWith("u1", "quiz_round");
  });

  it("keeps the last question after a failed write and retries from that step", async () => {
    vi.mocked(addActivity).mockRejectedValueOnce(new Error("offline"));
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderQuiz();
    playToLastQuestion();
    fireEvent.click(screen.getByRole("button", { name: "See Results" }));
    await screen.findByTestId("save-failure");
    expect(screen.getByTestId("question")).toBeTruthy();
    expect(completeDailyTask).not.toHaveBeenCalled();
    const awardsBefore = earnXp.mock.calls.length;

    fireEvent.click(screen.getByRole("button", { name: "See Results" }));
    await screen.findByTestId("result-card");
    // Only the failed record and what follows it ran again; no second award of the round XP.
    expect(earnXp.mock.calls.length - awardsBefore).toBe(
      vi.mocked(addActivity).mock.calls.some(([, type]) => type === "quiz_streak") ? 1 : 0,
    );
    expect(vi.mocked(addActivity).mock.calls.filter(([, type]) => type === "quiz_round")).toHaveLength(2);
    expect(completeDailyTask).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it("names the tier the round was played at, even after a level-up", async () => {
    earnXp.mockImplementationOnce(async () => {
      act(() => useProgressStore.setState({ progress: { xp: 600, level: 4, totalScore: 600, streakDays: 0, lastActiveDate: "" } }));
    });
    renderQuiz();
    playToLastQuestion();
    fireEvent.click(screen.getByRole("button", { name: "See Results" }));
    await screen.findByTestId("result-card");
    expect(screen.getByTestId("result-card").textContent).toContain("Cadet Mode Complete");
    fireEvent.click(screen.getByRole("button", { name: "Play Again" }));
    await waitFor(() => expect(screen.getByTestId("tier-badge").textContent).toContain("Analyst"));
  });
});
