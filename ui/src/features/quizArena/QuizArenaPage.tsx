import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { BookOpen, Check, Flame, ListChecks, X } from "lucide-react";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { textDirection } from "@/lib/arabicText";
import { cn } from "@/lib/cn";
import { useProgressStore } from "@/stores/progressStore";
import { tierOfProgress, type TrainingTier } from "@/training/tiers";
import { useRoundEnd } from "@/training/roundEnd";
import { roundRewardSteps } from "@/training/roundReward";
import { tierLabel } from "@/training/presentation";
import { pickOne, textList } from "@/training/textList";
import { useTrainingUser } from "@/training/useTrainingUser";
import { PlayBar, SaveFailure, TierBadge, TrainingPage } from "@/training/TrainingFrame";
import { RoundResultCard } from "@/training/RoundResultCard";
import { TrainingWelcome, WelcomeEmoji } from "@/training/TrainingWelcome";
import type { QuizQuestion } from "./quizQuestions";
import { DEFAULT_ENCOURAGEMENTS, DEFAULT_WRONG_MESSAGES, pickQuestions, QUIZ_BANDS, QUIZ_TIER_EMOJI } from "./quizLogic";

type Screen = "welcome" | "playing" | "results";

const LETTERS = ["A", "B", "C", "D"];

interface Round {
  tier: TrainingTier;
  questions: QuizQuestion[];
  index: number;
  chosen: number | null;
  feedback: string;
  correct: number;
  streak: number;
  bestStreak: number;
}

export default function QuizArenaPage() {
  const { t, i18n } = useTranslation(["quiz", "common"]);
  const navigate = useNavigate();
  const uid = useTrainingUser();
  const progress = useProgressStore((state) => state.progress);
  const roundEnd = useRoundEnd();

  const [screen, setScreen] = useState<Screen>("welcome");
  const [round, setRound] = useState<Round | null>(null);
  const [shownXp, setShownXp] = useState(0);

  const tier = tierOfProgress(progress);
  const tierText = (of: TrainingTier) => tierLabel(t(`${of}Mode`));
  const goHome = () => navigate("/dashboard");

  const start = () => {
    roundEnd.reset();
    setRound({
      tier,
      questions: pickQuestions(tier, i18n, 5),
      index: 0,
      chosen: null,
      feedback: "",
      correct: 0,
      streak: 0,
      bestStreak: 0,
    });
    setShownXp(0);
    setScreen("playing");
  };

  const answer = (option: number) => {
    setRound((current) => {
      if (!current || current.chosen !== null) return current;
      const right = option === current.questions[current.index].correctIndex;
      const streak = right ? current.streak + 1 : 0;
      return {
        ...current,
        chosen: option,
        feedback: right
          ? pickOne(textList(t, "encouragements", DEFAULT_ENCOURAGEMENTS))
          : pickOne(textList(t, "wrongMessages", DEFAULT_WRONG_MESSAGES)),
        correct: current.correct + (right ? 1 : 0),
        streak,
        bestStreak: Math.max(current.bestStreak, streak),
      };
    });
  };

  const finishSteps = (finished: Round, user: string) =>
    roundRewardSteps(
      user,
      { tier: finished.tier, correct: finished.correct, total: finished.questions.length, bestStreak: finished.bestStreak },
      { activity: "quiz_round", streakActivity: "quiz_streak", dailyTask: "quiz_round", tool: "quiz-arena" },
      { showXp: setShownXp, showResults: () => setScreen("results") },
    );

  const next = () => {
    if (!round || round.chosen === null) return;
    if (round.index < round.questions.length - 1) {
      setRound({ ...round, index: round.index + 1, chosen: null, feedback: "" });
      return;
    }
    if (!uid) return;
    void roundEnd.finish(() => finishSteps(round, uid));
  };

  return (
    <TrainingPage testId="quiz-arena">
      {screen === "welcome" && (
        <TrainingWelcome
          art={<WelcomeEmoji emoji="🧠" />}
          title={t("title")}
          subtitle={t("subtitle")}
          badge={
            <TierBadge
              tier={tier}
              emoji={QUIZ_TIER_EMOJI[tier]}
              label={tierText(tier)}
              mode={{ word: t("modeLabel", "Mode"), level: t("level", { level: progress?.level ?? 1 }) }}
            />
          }
          points={[
            { Icon: ListChecks, text: t("questionsPerRound") },
            { Icon: Flame, text: t("buildStreaks") },
            { Icon: BookOpen, text: t("learnExplanations") },
          ]}
          actions={
            <>
              <Button onClick={start}>{t("startQuiz")}</Button>
              <Button variant="outline" onClick={goHome}>
                {t("backToDashboard")}
              </Button>
            </>
          }
        />
      )}

      {screen === "playing" && round && (
        <QuizQuestionCard
          round={round}
          tierText={tierText(round.tier)}
          onHome={goHome}
          onAnswer={answer}
          onNext={next}
          finishing={roundEnd.pending}
          failed={roundEnd.failed}
        />
      )}

      {screen === "results" && round && (
        <QuizResults round={round} shownXp={shownXp} tierText={tierText(round.tier)} onPlayAgain={start} onHome={goHome} />
      )}
    </TrainingPage>
  );
}

function QuizQuestionCard({
  round,
  tierText,
  onHome,
  onAnswer,
  onNext,
  finishing,
  failed,
}: {
  round: Round;
  tierText: string;
  onHome: () => void;
  onAnswer: (option: number) => void;
  onNext: () => void;
  finishing: boolean;
  failed: boolean;
}) {
  const { t } = useTranslation(["quiz", "common"]);
  const question = round.questions[round.index];
  const answered = round.chosen !== null;
  const right = answered && round.chosen === question.correctIndex;
  const last = round.index === round.questions.length - 1;

  return (
    <>
      <PlayBar
        homeLabel={t("backToDashboard")}
        onHome={onHome}
        streak={round.streak}
        position={round.index + 1}
        total={round.questions.length}
      />
      <Card>
        <CardContent className="flex flex-col gap-4 p-4 pt-5 sm:p-6">
          <TierBadge tier={round.tier} emoji={QUIZ_TIER_EMOJI[round.tier]} label={tierText} />
          <h2 data-testid="question" dir={textDirection(question.question)} className="text-lg font-semibold leading-relaxed sm:text-xl">
            {question.question}
          </h2>
          <div className="flex flex-col gap-2" data-testid="options">
            {question.options.map((option, index) => {
              const isRight = index === question.correctIndex;
              const isChosen = index === round.chosen;
              return (
                <button
                  key={index}
                  type="button"
                  disabled={answered}
                  onClick={() => onAnswer(index)}
                  data-testid={`option-${LETTERS[index]}`}
                  data-correct={answered ? String(isRight) : undefined}
                  className={cn(
                    "flex w-full items-start gap-3 rounded-lg border-2 px-3 py-3 text-start text-sm transition-colors sm:text-base",
                    !answered && "hover:border-primary/60 hover:bg-primary/5",
                    answered && isRight && "border-emerald-500 bg-emerald-500/10",
                    answered && isChosen && !isRight && "border-red-500 bg-red-500/10",
                    answered && !isRight && !isChosen && "opacity-50",
                  )}
                >
                  <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-secondary text-sm font-bold">
                    {LETTERS[index]}
                  </span>
                  <span className="min-w-0 flex-1 break-words pt-0.5 text-start" dir={textDirection(option)}>
                    {option}
                  </span>
                  {answered && isRight && <Check className="h-5 w-5 shrink-0 text-emerald-600" aria-hidden="true" />}
                  {answered && isChosen && !isRight && <X className="h-5 w-5 shrink-0 text-red-600" aria-hidden="true" />}
                </button>
              );
            })}
          </div>
          {answered && (
            <div
              data-testid="feedback"
              className={cn(
                "flex flex-col gap-1 rounded-lg border p-3 text-sm",
                right ? "border-emerald-500/40 bg-emerald-500/10" : "border-amber-500/40 bg-amber-500/10",
              )}
            >
              <p className="font-semibold">
                <span aria-hidden="true">{right ? "🎉" : "💡"}</span> {round.feedback}
              </p>
              <p className="leading-relaxed text-muted-foreground" dir={textDirection(question.explanation)}>
                {question.explanation}
              </p>
            </div>
          )}
          {answered && failed && <SaveFailure message={t("saveFailed")} />}
          {answered && (
            <Button onClick={onNext} loading={finishing}>
              {last ? t("seeResults") : t("nextQuestion")}
            </Button>
          )}
        </CardContent>
      </Card>
    </>
  );
}

function QuizResults({
  round,
  shownXp,
  tierText,
  onPlayAgain,
  onHome,
}: {
  round: Round;
  shownXp: number;
  tierText: string;
  onPlayAgain: () => void;
  onHome: () => void;
}) {
  const { t } = useTranslation(["quiz", "common"]);
  return (
    <RoundResultCard
      tally={{ right: round.correct, total: round.questions.length, bestStreak: round.bestStreak, xp: shownXp }}
      bands={QUIZ_BANDS}
      titleOf={(band) => t(band.titleKey)}
      subtitle={t("modeComplete", { emoji: QUIZ_TIER_EMOJI[round.tier], mode: tierText })}
      labels={{
        right: t("correct"),
        bestStreak: t("bestStreak"),
        xp: t("xpEarned"),
        playAgain: t("playAgain"),
        home: t("backToDashboard"),
      }}
      onPlayAgain={onPlayAgain}
      onHome={onHome}
    />
  );
}
