import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { BookOpen, Check, Flame, ListChecks, X } from "lucide-react";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { cn } from "@/lib/cn";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { completeDailyTask } from "@/services/dailyTasks";
import { emitToolActivity } from "@/progress/toolActivityBus";
import { tierOfProgress, type TrainingTier } from "@/training/tiers";
import { computeRoundXp, roundPercentage, STREAK_RECORD_MIN, STREAK_RECORD_XP } from "@/training/roundXp";
import { useRoundEnd, type RoundEndStep } from "@/training/roundEnd";
import { bandFor, BAND_TEXT_CLASS, tierLabel } from "@/training/presentation";
import { pickOne, textList } from "@/training/textList";
import { useTrainingUser } from "@/training/useTrainingUser";
import { PlayBar, ResultCard, SaveFailure, TierBadge, TrainingPage } from "@/training/TrainingFrame";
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
  const earnXp = useProgressStore((state) => state.earnXp);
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

  const finishSteps = (finished: Round, user: string): RoundEndStep[] => {
    const xp = computeRoundXp(finished.correct, finished.bestStreak, finished.questions.length);
    const steps: RoundEndStep[] = [
      () => setShownXp(xp.totalXp),
      () => earnXp(user, xp.totalXp),
      () =>
        addActivity(user, "quiz_round", {
          correct: String(finished.correct),
          total: String(finished.questions.length),
          tier: finished.tier,
        }),
    ];
    if (finished.bestStreak >= STREAK_RECORD_MIN) {
      steps.push(
        () => addActivity(user, "quiz_streak", { streak: String(finished.bestStreak) }),
        () => earnXp(user, STREAK_RECORD_XP),
      );
    }
    steps.push(
      () => completeDailyTask(user, "quiz_round"),
      () => emitToolActivity("quiz-arena", "quiz_round"),
      () => setScreen("results"),
    );
    return steps;
  };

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
        <Card>
          <CardContent className="flex flex-col items-center gap-5 p-5 pt-8 text-center sm:p-8">
            <div className="text-6xl" aria-hidden="true">
              🧠
            </div>
            <div className="flex flex-col gap-1">
              <h1 className="text-3xl font-bold">{t("title")}</h1>
              <p className="text-muted-foreground">{t("subtitle")}</p>
            </div>
            <TierBadge
              tier={tier}
              emoji={QUIZ_TIER_EMOJI[tier]}
              label={tierText(tier)}
              suffix={
                <>
                  <span>{t("modeLabel", "Mode")}</span>
                  <span className="font-normal text-muted-foreground">{t("level", { level: progress?.level ?? 1 })}</span>
                </>
              }
            />
            <ul className="flex w-full max-w-sm flex-col gap-2 text-start text-sm">
              {[
                [ListChecks, "questionsPerRound"],
                [Flame, "buildStreaks"],
                [BookOpen, "learnExplanations"],
              ].map(([Icon, key]) => {
                const Glyph = Icon as typeof ListChecks;
                return (
                  <li key={key as string} className="flex items-center gap-2 rounded-lg bg-secondary/60 px-3 py-2">
                    <Glyph className="h-4 w-4 shrink-0 text-primary" aria-hidden="true" />
                    <span>{t(key as string)}</span>
                  </li>
                );
              })}
            </ul>
            <div className="flex w-full flex-col gap-2 sm:flex-row sm:justify-center">
              <Button onClick={start}>
                {t("startQuiz")}
              </Button>
              <Button variant="outline" onClick={goHome}>
                {t("backToDashboard")}
              </Button>
            </div>
          </CardContent>
        </Card>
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
          <h2 data-testid="question" dir="auto" className="text-lg font-semibold leading-relaxed sm:text-xl">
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
                  <span dir="auto" className="min-w-0 flex-1 break-words pt-0.5 text-start">{option}</span>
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
              <p dir="auto" className="leading-relaxed text-muted-foreground">{question.explanation}</p>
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
  const total = round.questions.length;
  const percentage = roundPercentage(round.correct, total);
  const band = bandFor(percentage, QUIZ_BANDS);
  return (
    <ResultCard
      band={band}
      title={t(band.titleKey)}
      subtitle={t("modeComplete", { emoji: QUIZ_TIER_EMOJI[round.tier], mode: tierText })}
      percentage={percentage}
      figures={[
        { value: `${round.correct}/${total}`, label: t("correct"), className: BAND_TEXT_CLASS[band.colour] },
        { value: round.bestStreak, label: t("bestStreak") },
        { value: `+${shownXp}`, label: t("xpEarned"), className: "text-primary" },
      ]}
      actions={
        <>
          <Button onClick={onPlayAgain}>
            {t("playAgain")}
          </Button>
          <Button variant="outline" onClick={onHome}>
            {t("backToDashboard")}
          </Button>
        </>
      }
    />
  );
}
