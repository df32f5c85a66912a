import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { Bot, Drama, ShieldAlert, ShieldCheck, Sparkles, Swords } from "lucide-react";
import type { TFunction } from "i18next";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { answerLanguageWord } from "@/lib/answerLanguage";
import { cn } from "@/lib/cn";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { addActivity } from "@/services/activities";
import { TRAINING_TIERS, type TrainingTier } from "@/training/tiers";
import { useRoundEnd } from "@/training/roundEnd";
import { TIER_BADGE_CLASS, TIER_TEXT_CLASS } from "@/training/presentation";
import { PlayBar, SaveFailure, Spinner, TierBadge, TrainingPage } from "@/training/TrainingFrame";
import { RoundResultCard } from "@/training/RoundResultCard";
import { TrainingWelcome } from "@/training/TrainingWelcome";
import {
  EVALUATION_FAILED,
  FRESH_SCORE,
  ROUNDS,
  SCENARIO_BANDS,
  SCENARIO_TIER_EMOJI,
  evaluateChoice,
  scoreJudgement,
  writeScenario,
  type GameScore,
  type Scenario,
} from "./scenarioLogic";

type Screen = "welcome" | "playing" | "revealing" | "results";

const LETTERS = ["A", "B", "C", "D", "E", "F", "G", "H"];

export default function ScenarioSimulatorPage() {
  const { t, i18n } = useTranslation(["scenarioSimulator", "common"]);
  const navigate = useNavigate();
  const uid = useAuthStore((state) => state.user?.uid ?? null);
  const earnXp = useProgressStore((state) => state.earnXp);
  const roundEnd = useRoundEnd();

  const [screen, setScreen] = useState<Screen>("welcome");
  const [tier, setTier] = useState<TrainingTier>("cadet");
  const [roundIndex, setRoundIndex] = useState(0);
  const [scenario, setScenario] = useState<Scenario | null>(null);
  const [pick, setPick] = useState<number | null>(null);
  const [consequence, setConsequence] = useState("");
  const [lastSafe, setLastSafe] = useState(false);
  const [busy, setBusy] = useState(false);
  const [score, setScore] = useState<GameScore>(FRESH_SCORE);

  const language = answerLanguageWord(i18n.language);
  const goHome = () => navigate("/dashboard");

  const loadScenario = async (of: TrainingTier, round: number) => {
    setBusy(true);
    setScenario(await writeScenario(of, round, language));
    setBusy(false);
  };

  const begin = (chosen: TrainingTier) => {
    roundEnd.reset();
    setTier(chosen);
    setRoundIndex(0);
    setScore(FRESH_SCORE);
    setPick(null);
    setConsequence("");
    setScenario(null);
    setScreen("playing");
    void loadScenario(chosen, 1);
  };

  const choose = async (index: number) => {
    if (!scenario || pick !== null || busy) return;
    setPick(index);
    setBusy(true);
    const evaluation = await evaluateChoice(scenario, index, language);
    setScore((current) => scoreJudgement(current, evaluation));
    setConsequence((evaluation ?? EVALUATION_FAILED).consequence);
    setLastSafe(evaluation?.wasSafe ?? false);
    setBusy(false);
    setScreen("revealing");
  };

  const nextScenario = () => {
    const next = roundIndex + 1;
    setRoundIndex(next);
    setPick(null);
    setConsequence("");
    setScenario(null);
    setScreen("playing");
    void loadScenario(tier, next + 1);
  };

  const seeResults = () => {
    if (!uid) {
      setScreen("results");
      return;
    }
    const finished = score;
    void roundEnd.finish(() => [
      () => earnXp(uid, finished.xp),
      () => addActivity(uid, "scenario_simulator", { correct: String(finished.safe), total: String(ROUNDS), tier }),
      () => setScreen("results"),
    ]);
  };

  const tierName = (of: TrainingTier) => t(of);

  return (
    <TrainingPage testId="scenario-simulator">
      {screen === "welcome" && <SimulatorWelcome t={t} onPick={begin} onHome={goHome} />}

      {(screen === "playing" || screen === "revealing") && (
        <>
          <PlayBar homeLabel={t("backToDashboard")} onHome={goHome} streak={score.streak} position={roundIndex + 1} total={ROUNDS}>
            <TierBadge tier={tier} emoji={SCENARIO_TIER_EMOJI[tier]} label={tierName(tier)} />
          </PlayBar>
          {!scenario && busy && (
            <Card data-testid="scenario-loading">
              <CardContent className="flex flex-col items-center gap-2 p-8 text-center">
                <Spinner className="h-8 w-8 text-primary" />
                <p className="font-semibold">{t("generating")}</p>
                <p className="text-sm text-muted-foreground">{t("aiCrafting")}</p>
              </CardContent>
            </Card>
          )}
          {scenario && (
            <Card>
              <CardContent className="flex flex-col gap-4 p-4 pt-5 sm:p-6">
                <span
                  className="inline-flex w-fit items-center gap-1 rounded-full bg-primary/10 px-3 py-1 text-xs font-semibold text-primary"
                  data-testid="scenario-topic"
                >
                  <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
                  <span>{scenario.topic}</span>
                </span>
                <p data-testid="scenario-text" className="whitespace-pre-wrap break-words leading-relaxed">
                  {scenario.scenario}
                </p>
                {screen === "playing" && pick === null && !busy && (
                  <div className="flex flex-col gap-2" data-testid="choices">
                    {scenario.choices.map((choice, index) => (
                      <button
                        key={index}
                        type="button"
                        onClick={() => void choose(index)}
                        data-testid={`choice-${index}`}
                        className="flex w-full items-start gap-3 rounded-lg border-2 px-3 py-3 text-start text-sm transition-colors hover:border-primary/60 hover:bg-primary/5 sm:text-base"
                      >
                        <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-secondary text-sm font-bold">
                          {LETTERS[index] ?? index + 1}
                        </span>
                        <span className="min-w-0 flex-1 break-words pt-0.5 text-start">{choice}</span>
                      </button>
                    ))}
                  </div>
                )}
                {screen === "playing" && pick !== null && busy && (
                  <p className="flex items-center justify-center gap-2 py-4 text-muted-foreground" data-testid="evaluating">
                    <Spinner /> {t("evaluating")}
                  </p>
                )}
                {screen === "revealing" && pick !== null && (
                  <div
                    data-testid="outcome"
                    data-safe={String(lastSafe)}
                    className={cn(
                      "flex flex-col gap-3 rounded-lg border p-3 sm:p-4",
                      lastSafe ? "border-emerald-500/40 bg-emerald-500/10" : "border-red-500/40 bg-red-500/10",
                    )}
                  >
                    <p
                      className={cn(
                        "flex items-center gap-2 text-lg font-bold",
                        lastSafe ? "text-emerald-700 dark:text-emerald-300" : "text-red-700 dark:text-red-300",
                      )}
                    >
                      {lastSafe ? (
                        <ShieldCheck className="h-6 w-6" aria-hidden="true" />
                      ) : (
                        <ShieldAlert className="h-6 w-6" aria-hidden="true" />
                      )}
                      {lastSafe ? t("safeChoice") : t("riskyMove")}
                    </p>
                    <p className="text-sm">
                      <span className="font-semibold">{t("youChose")}</span> <span>{scenario.choices[pick]}</span>
                    </p>
                    <div className="text-sm">
                      <p className="font-semibold">{t("whatHappened")}</p>
                      <p data-testid="consequence" className="leading-relaxed">
                        {consequence}
                      </p>
                    </div>
                    {roundEnd.failed && <SaveFailure message={t("saveFailed")} />}
                    {roundIndex + 1 < ROUNDS ? (
                      <Button onClick={nextScenario}>{t("nextScenario")}</Button>
                    ) : (
                      <Button onClick={seeResults} loading={roundEnd.pending}>
                        {t("seeResults")}
                      </Button>
                    )}
                  </div>
                )}
              </CardContent>
            </Card>
          )}
        </>
      )}

      {screen === "results" && (
        <SimulatorResults
          t={t}
          tier={tier}
          tierName={tierName(tier)}
          score={score}
          onPlayAgain={() => setScreen("welcome")}
          onHome={goHome}
        />
      )}
    </TrainingPage>
  );
}

function SimulatorWelcome({ t, onPick, onHome }: { t: TFunction; onPick: (tier: TrainingTier) => void; onHome: () => void }) {
  return (
    <TrainingWelcome
      art={<Drama className="h-14 w-14 text-primary" aria-hidden="true" />}
      title={t("title")}
      subtitle={t("subtitle")}
      points={[
        { Icon: Bot, text: t("aiScenarios") },
        { Icon: Swords, text: t("chooseWisely") },
        { Icon: Sparkles, text: t("roundsInfo") },
      ]}
      actions={
        <Button variant="outline" onClick={onHome}>
          {t("backToDashboard")}
        </Button>
      }
    >
      <div className="flex w-full max-w-sm flex-col gap-2">
        <p className="text-start text-sm font-semibold">{t("selectDifficulty")}</p>
        {TRAINING_TIERS.map((tier) => (
          <button
            key={tier}
            type="button"
            onClick={() => onPick(tier)}
            data-testid={`tier-${tier}`}
            className={cn(
              "flex w-full items-center gap-3 rounded-lg border-2 px-3 py-3 text-start transition-colors hover:brightness-110",
              TIER_BADGE_CLASS[tier],
            )}
          >
            <span className="text-2xl" aria-hidden="true">
              {SCENARIO_TIER_EMOJI[tier]}
            </span>
            <span className="flex min-w-0 flex-col">
              <span className={cn("font-semibold", TIER_TEXT_CLASS[tier])}>{t(tier)}</span>
              <span className="text-xs text-muted-foreground">{t(`${tier}Desc`)}</span>
            </span>
          </button>
        ))}
      </div>
    </TrainingWelcome>
  );
}

function SimulatorResults({
  t,
  tier,
  tierName,
  score,
  onPlayAgain,
  onHome,
}: {
  t: TFunction;
  tier: TrainingTier;
  tierName: string;
  score: GameScore;
  onPlayAgain: () => void;
  onHome: () => void;
}) {
  return (
    <RoundResultCard
      tally={{ right: score.safe, total: ROUNDS, bestStreak: score.bestStreak, xp: score.xp }}
      bands={SCENARIO_BANDS}
      titleOf={(band) => t(band.titleKey)}
      subtitle={`${SCENARIO_TIER_EMOJI[tier]} ${tierName} · ${t("scenarioComplete")}`}
      labels={{ right: t("safe"), bestStreak: t("bestStreak"), xp: t("xp"), playAgain: t("playAgain"), home: t("backToDashboard") }}
      onPlayAgain={onPlayAgain}
      onHome={onHome}
    />
  );
}
