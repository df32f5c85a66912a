import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { Brain, Check, ClipboardCheck, Eye, Lock, ShieldCheck, Sparkles, Users, Wifi, X, Zap } from "lucide-react";
import type { TFunction } from "i18next";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { cn } from "@/lib/cn";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { useRoundEnd } from "@/training/roundEnd";
import { HomeButton, SaveFailure, ShareBar, TrainingPage } from "@/training/TrainingFrame";
import { TrainingWelcome } from "@/training/TrainingWelcome";
import { usePostureQuestions } from "./usePostureQuestions";
import {
  POSTURE_XP,
  allAnswered,
  postureBarClass,
  postureScoreClass,
  requestPostureReport,
  scorePosture,
  type PostureAnswers,
  type PostureReport,
} from "./postureLogic";

type Screen = "welcome" | "questions" | "analyzing" | "report";

const LETTERS = ["A", "B", "C", "D"];
const NEXT_QUESTION_DELAY_MS = 300;

const CATEGORY_ICONS: Record<string, typeof Lock> = { Lock, Wifi, Eye, Users };

export default function SecurityPosturePage() {
  const { t } = useTranslation(["securityPosture", "common"]);
  const navigate = useNavigate();
  const uid = useAuthStore((state) => state.user?.uid ?? null);
  const earnXp = useProgressStore((state) => state.earnXp);
  const questions = usePostureQuestions();
  const roundEnd = useRoundEnd();

  const [screen, setScreen] = useState<Screen>("welcome");
  const [index, setIndex] = useState(0);
  const [answers, setAnswers] = useState<PostureAnswers>({});
  const [report, setReport] = useState<PostureReport | null>(null);
  const advance = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (advance.current) clearTimeout(advance.current);
    },
    [],
  );

  const goHome = () => navigate("/dashboard");

  const answer = (question: number, option: number) => {
    if (answers[question] !== undefined) return;
    setAnswers((current) => ({ ...current, [question]: option }));
    if (question < questions.length - 1) {
      if (advance.current) clearTimeout(advance.current);
      advance.current = setTimeout(() => setIndex((shown) => (shown === question ? question + 1 : shown)), NEXT_QUESTION_DELAY_MS);
    }
  };

  const analyze = () => {
    const asked = questions;
    const given = answers;
    const score = scorePosture(asked, given);
    let made: PostureReport | null = null;
    void roundEnd.finish((dropped) => [
      () => setScreen("analyzing"),
      async () => {
        made = await requestPostureReport(asked, given, score);
        dropped.throwIfAborted();
      },
      () => (uid ? earnXp(uid, POSTURE_XP) : undefined),
      () => (uid ? addActivity(uid, "security_posture", { score: String(score.percentage) }) : undefined),
      () => {
        setReport(made);
        setScreen("report");
      },
    ]);
  };

  const retake = () => {
    roundEnd.reset();
    setAnswers({});
    setReport(null);
    setIndex(0);
    setScreen("welcome");
  };

  return (
    <TrainingPage testId="security-posture">
      {screen === "welcome" && <PostureWelcome t={t} onStart={() => setScreen("questions")} onHome={goHome} />}

      {screen === "questions" && (
        <QuestionScreen t={t} index={index} questions={questions} answers={answers} onAnswer={answer} onAnalyze={analyze} onHome={goHome} />
      )}

      {screen === "analyzing" && (
        <Card data-testid="posture-analyzing">
          <CardContent className="flex flex-col items-center gap-3 p-8 text-center">
            <Brain
              className={cn("h-12 w-12 text-primary", !roundEnd.failed && "animate-spin [animation-duration:2.5s]")}
              aria-hidden="true"
            />
            <p className="text-lg font-semibold">{t("analyzing")}</p>
            <p className="text-sm text-muted-foreground">{t("aiThinking")}</p>
            {roundEnd.failed && (
              <div className="flex w-full max-w-sm flex-col gap-2">
                <SaveFailure message={t("saveFailed")} />
                <Button onClick={analyze} loading={roundEnd.pending}>
                  {t("tryAgain")}
                </Button>
                <Button variant="outline" onClick={goHome}>
                  {t("backToDashboard")}
                </Button>
              </div>
            )}
          </CardContent>
        </Card>
      )}

      {screen === "report" && report && <ReportCard t={t} report={report} onRetake={retake} onHome={goHome} />}
    </TrainingPage>
  );
}

function PostureWelcome({ t, onStart, onHome }: { t: TFunction; onStart: () => void; onHome: () => void }) {
  return (
    <TrainingWelcome
      art={<ShieldCheck className="h-14 w-14 text-primary" aria-hidden="true" />}
      title={t("title")}
      subtitle={t("subtitle")}
      points={[
        { Icon: ClipboardCheck, text: t("categoriesAnalyzed") },
        { Icon: Sparkles, text: t("aiReport") },
        { Icon: Zap, text: t("xpReward") },
      ]}
      actions={
        <>
          <Button onClick={onStart}>{t("startAssessment")}</Button>
          <Button variant="outline" onClick={onHome}>
            {t("backToDashboard")}
          </Button>
        </>
      }
    />
  );
}

function QuestionScreen({
  t,
  index,
  questions,
  answers,
  onAnswer,
  onAnalyze,
  onHome,
}: {
  t: TFunction;
  index: number;
  questions: ReturnType<typeof usePostureQuestions>;
  answers: PostureAnswers;
  onAnswer: (question: number, option: number) => void;
  onAnalyze: () => void;
  onHome: () => void;
}) {
  const question = questions[index];
  const chosen = answers[index];
  const answeredCount = Object.keys(answers).length;
  const ready = allAnswered(questions, answers) && index === questions.length - 1;
  const options = useRef<HTMLDivElement>(null);
  const analyzeButton = useRef<HTMLButtonElement>(null);

  // A pressed option goes disabled and drops the focus: hand it on to the
  // next question's first option, or to the analyze button after the last.
  useEffect(() => {
    options.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
  }, [index]);
  useEffect(() => {
    if (ready) analyzeButton.current?.focus();
  }, [ready]);
  return (
    <>
      <div className="flex flex-col gap-2">
        <div className="flex items-center justify-between gap-2">
          <HomeButton label={t("backToDashboard")} onHome={onHome} />
          <span data-testid="position" dir="ltr" className="text-sm font-semibold tabular-nums text-muted-foreground">
            {index + 1}/{questions.length}
          </span>
        </div>
        <ShareBar share={answeredCount / questions.length} />
      </div>
      <Card>
        <CardContent className="flex flex-col gap-4 p-4 pt-5 sm:p-6">
          <span className="w-fit rounded-full bg-primary/10 px-3 py-1 text-xs font-semibold text-primary" data-testid="posture-category">
            {question.category}
          </span>
          <h2 data-testid="posture-question" className="text-lg font-semibold leading-relaxed sm:text-xl">
            {question.question}
          </h2>
          <div ref={options} className="flex flex-col gap-2">
            {question.options.map((option, optionIndex) => {
              const picked = chosen === optionIndex;
              return (
                <button
                  key={optionIndex}
                  type="button"
                  disabled={chosen !== undefined}
                  onClick={() => onAnswer(index, optionIndex)}
                  data-testid={`posture-option-${LETTERS[optionIndex]}`}
                  aria-pressed={picked}
                  className={cn(
                    "flex w-full items-start gap-3 rounded-lg border-2 px-3 py-3 text-start text-sm transition-colors sm:text-base",
                    chosen === undefined && "hover:border-primary/60 hover:bg-primary/5",
                    picked && "border-primary bg-primary/10",
                    chosen !== undefined && !picked && "opacity-60",
                  )}
                >
                  <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-secondary text-sm font-bold">
                    {LETTERS[optionIndex]}
                  </span>
                  <span className="min-w-0 flex-1 break-words pt-0.5">{option}</span>
                  {picked && <Check className="h-5 w-5 shrink-0 text-primary" aria-hidden="true" />}
                </button>
              );
            })}
          </div>
          {ready && (
            <Button ref={analyzeButton} onClick={onAnalyze} icon={<Brain className="h-4 w-4" aria-hidden="true" />}>
              {t("analyzePosture")}
            </Button>
          )}
        </CardContent>
      </Card>
    </>
  );
}

function ReportCard({ t, report, onRetake, onHome }: { t: TFunction; report: PostureReport; onRetake: () => void; onHome: () => void }) {
  return (
    <>
      <div className="flex items-center gap-3">
        <HomeButton label={t("backToDashboard")} onHome={onHome} />
        <h1 className="text-2xl font-bold">{t("reportCard")}</h1>
      </div>
      <Card data-testid="posture-report">
        <CardContent className="flex flex-col items-center gap-3 p-5 pt-6 text-center sm:p-8">
          <span data-testid="posture-grade" className={cn("text-7xl font-black leading-none", postureScoreClass(report.overallScore))}>
            {report.overallGrade}
          </span>
          <p className="font-semibold">
            {t("overallScore")}:{" "}
            <span data-testid="posture-score" dir="ltr">
              {report.overallScore}
            </span>
            {/* "/100" sticks to the score; a worded scale ("من 100") stands apart */}
            {t("of100").startsWith("/") ? "" : " "}
            {t("of100")}
          </p>
          <p className="max-w-xl text-sm leading-relaxed text-muted-foreground" data-testid="posture-summary">
            {report.summary}
          </p>
        </CardContent>
      </Card>
      {report.categories.length > 0 && (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          {report.categories.map((category, index) => {
            const Icon = CATEGORY_ICONS[category.icon] ?? ShieldCheck;
            return (
              <Card key={index} data-testid="posture-category-score">
                <CardContent className="flex flex-col gap-2 p-4 pt-4">
                  <div className="flex items-center justify-between gap-2">
                    <span className="flex min-w-0 items-center gap-2 font-semibold">
                      <Icon className={cn("h-5 w-5 shrink-0", postureScoreClass(category.score))} aria-hidden="true" />
                      <span className="break-words">{category.name}</span>
                    </span>
                    <span dir="ltr" className={cn("font-bold tabular-nums", postureScoreClass(category.score))}>
                      {category.score}
                    </span>
                  </div>
                  <ShareBar share={category.score / 100} className={postureBarClass(category.score)} label={category.name} />
                </CardContent>
              </Card>
            );
          })}
        </div>
      )}
      {report.vulnerabilities.length > 0 && (
        <Card>
          <CardContent className="flex flex-col gap-2 p-4 pt-4">
            <h2 className="font-semibold">{t("topVulnerabilities")}</h2>
            <ul className="flex flex-col gap-2 text-sm">
              {report.vulnerabilities.map((item, index) => (
                <li key={index} className="flex items-start gap-2">
                  <X className="mt-0.5 h-4 w-4 shrink-0 text-red-500" aria-hidden="true" />
                  <span className="break-words">{item}</span>
                </li>
              ))}
            </ul>
          </CardContent>
        </Card>
      )}
      {report.recommendations.length > 0 && (
        <Card>
          <CardContent className="flex flex-col gap-2 p-4 pt-4">
            <h2 className="font-semibold">{t("priorityActions")}</h2>
            <ol className="flex flex-col gap-2 text-sm">
              {report.recommendations.map((item, index) => (
                <li key={index} className="flex items-start gap-2">
                  <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-bold text-primary">
                    {index + 1}
                  </span>
                  <span className="break-words pt-0.5">{item}</span>
                </li>
              ))}
            </ol>
          </CardContent>
        </Card>
      )}
      <Button variant="outline" onClick={onRetake}>
        {t("retakeAssessment")}
      </Button>
    </>
  );
}
