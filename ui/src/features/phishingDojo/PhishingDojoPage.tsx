import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { BookOpen, Bot, Mail, ScanEye, ShieldCheck, TriangleAlert } from "lucide-react";
import type { TFunction } from "i18next";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { textDirection } from "@/lib/arabicText";
import { cn } from "@/lib/cn";
import { scrollerOf } from "@/lib/scroller";
import { useProgressStore } from "@/stores/progressStore";
import { tierOfProgress, type TrainingTier } from "@/training/tiers";
import { useRoundEnd } from "@/training/roundEnd";
import { roundRewardSteps } from "@/training/roundReward";
import { tierLabel } from "@/training/presentation";
import { useTrainingUser } from "@/training/useTrainingUser";
import { PlayBar, SaveFailure, Spinner, TierBadge, TrainingPage } from "@/training/TrainingFrame";
import { RoundResultCard } from "@/training/RoundResultCard";
import { TrainingWelcome, WelcomeEmoji } from "@/training/TrainingWelcome";
import type { PhishingEmail } from "./phishingEmails";
import { AI_ROUND_LENGTH, generatePhishingEmail, PHISHING_BANDS, PHISHING_TIER_EMOJI, pickEmails } from "./phishingLogic";

type Screen = "welcome" | "playing" | "results";
type Mode = "classic" | "ai";
type Verdict = "phishing" | "safe";

interface Round {
  tier: TrainingTier;
  mode: Mode;
  emails: PhishingEmail[];
  index: number;
  verdict: Verdict | null;
  correct: number;
  streak: number;
  bestStreak: number;
}

/** The round's length as the player sees it: five in AI mode while the list still grows. */
const roundTotal = (round: Round) => (round.mode === "ai" ? AI_ROUND_LENGTH : round.emails.length);

function activityOf(mode: Mode) {
  return mode === "ai" ? "ai_phishing_round" : "phishing_round";
}

export default function PhishingDojoPage() {
  const { t, i18n } = useTranslation(["phishing", "phishingAI", "common"]);
  const navigate = useNavigate();
  const uid = useTrainingUser();
  const progress = useProgressStore((state) => state.progress);
  const roundEnd = useRoundEnd();

  const [screen, setScreen] = useState<Screen>("welcome");
  const [mode, setMode] = useState<Mode>("classic");
  const [round, setRound] = useState<Round | null>(null);
  const [busy, setBusy] = useState(false);
  const [shownXp, setShownXp] = useState(0);

  const tier = tierOfProgress(progress);
  const tierText = (of: TrainingTier) => tierLabel(t(`${of}Mode`));
  const goHome = () => navigate("/dashboard");

  /** One e-mail written by the gateway, or a table e-mail when the request fails. */
  const writeEmail = async (of: TrainingTier, avoid: string[]): Promise<PhishingEmail> => {
    try {
      return await generatePhishingEmail(of, avoid);
    } catch (error) {
      console.error("AI phishing email request failed:", error);
      return pickEmails(of, i18n, 1)[0];
    }
  };

  const start = async () => {
    if (busy) return;
    let emails: PhishingEmail[];
    if (mode === "ai") {
      setBusy(true);
      emails = [await writeEmail(tier, [])];
      setBusy(false);
    } else {
      emails = pickEmails(tier, i18n, 5);
    }
    roundEnd.reset();
    setRound({ tier, mode, emails, index: 0, verdict: null, correct: 0, streak: 0, bestStreak: 0 });
    setShownXp(0);
    setScreen("playing");
  };

  const judge = (verdict: Verdict) => {
    setRound((current) => {
      if (!current || current.verdict !== null) return current;
      const email = current.emails[current.index];
      const right = (verdict === "phishing") === email.isPhishing;
      const streak = right ? current.streak + 1 : 0;
      return {
        ...current,
        verdict,
        correct: current.correct + (right ? 1 : 0),
        streak,
        bestStreak: Math.max(current.bestStreak, streak),
      };
    });
  };

  const finishSteps = (finished: Round, user: string) =>
    roundRewardSteps(
      user,
      { tier: finished.tier, correct: finished.correct, total: finished.emails.length, bestStreak: finished.bestStreak },
      {
        activity: activityOf(finished.mode),
        extraMetadata: { mode: finished.mode },
        streakActivity: "phishing_streak",
        dailyTask: "phishing_round",
        tool: "phishing-dojo",
      },
      { showXp: setShownXp, showResults: () => setScreen("results") },
    );

  const next = async () => {
    if (!round || round.verdict === null || busy) return;
    if (round.mode === "ai" && round.index < AI_ROUND_LENGTH - 1) {
      setBusy(true);
      const email = await writeEmail(
        round.tier,
        round.emails.map((sent) => sent.subject),
      );
      setBusy(false);
      setRound({ ...round, emails: [...round.emails, email], index: round.index + 1, verdict: null });
      return;
    }
    if (round.mode === "classic" && round.index < round.emails.length - 1) {
      setRound({ ...round, index: round.index + 1, verdict: null });
      return;
    }
    if (!uid) return;
    await roundEnd.finish(() => finishSteps(round, uid));
  };

  return (
    <TrainingPage testId="phishing-dojo">
      {screen === "welcome" && (
        <DojoWelcome
          t={t}
          tier={tier}
          tierText={tierText(tier)}
          level={progress?.level ?? 1}
          mode={mode}
          busy={busy}
          onMode={setMode}
          onStart={() => void start()}
          onHome={goHome}
        />
      )}
      {screen === "playing" && round && (
        <>
          <PlayBar
            homeLabel={t("backToDashboard")}
            onHome={goHome}
            streak={round.streak}
            position={round.index + 1}
            total={roundTotal(round)}
          />
          <EmailCard
            t={t}
            round={round}
            tierText={tierText(round.tier)}
            busy={busy}
            finishing={roundEnd.pending}
            failed={roundEnd.failed}
            onJudge={judge}
            onNext={() => void next()}
          />
        </>
      )}
      {screen === "results" && round && (
        <DojoResults
          t={t}
          round={round}
          shownXp={shownXp}
          tierText={tierText(round.tier)}
          busy={busy}
          onPlayAgain={() => void start()}
          onHome={goHome}
        />
      )}
    </TrainingPage>
  );
}

function DojoWelcome({
  t,
  tier,
  tierText,
  level,
  mode,
  busy,
  onMode,
  onStart,
  onHome,
}: {
  t: TFunction;
  tier: TrainingTier;
  tierText: string;
  level: number;
  mode: Mode;
  busy: boolean;
  onMode: (mode: Mode) => void;
  onStart: () => void;
  onHome: () => void;
}) {
  const modes: { id: Mode; title: string; description: string; Icon: typeof Mail }[] = [
    { id: "classic", title: t("phishingAI:classic"), description: t("phishingAI:classicDesc"), Icon: Mail },
    { id: "ai", title: t("phishingAI:aiChallenge"), description: t("phishingAI:aiDesc"), Icon: Bot },
  ];
  return (
    <TrainingWelcome
      art={<WelcomeEmoji emoji="🎣" />}
      title={t("title")}
      subtitle={t("subtitle")}
      badge={
        <TierBadge
          tier={tier}
          emoji={PHISHING_TIER_EMOJI[tier]}
          label={tierText}
          mode={{ word: t("modeLabel", "Mode"), level: t("level", { level }) }}
        />
      }
      points={[
        { Icon: Mail, text: t("emailsToInspect") },
        { Icon: ScanEye, text: t("spotRedFlags") },
        { Icon: BookOpen, text: t("learnFromReveal") },
      ]}
      actions={
        <>
          <Button onClick={onStart} disabled={busy}>
            <WhileGenerating busy={busy} t={t} label={t("enterDojo")} />
          </Button>
          <Button variant="outline" onClick={onHome}>
            {t("backToDashboard")}
          </Button>
        </>
      }
    >
      <fieldset className="flex w-full max-w-sm flex-col gap-2 rounded-lg border p-3">
        <legend className="px-1 text-sm font-semibold">{t("phishingAI:gameMode")}</legend>
        <div className="grid grid-cols-2 gap-2">
          {modes.map(({ id, title, description, Icon }) => (
            <button
              key={id}
              type="button"
              aria-pressed={mode === id}
              disabled={busy}
              onClick={() => onMode(id)}
              data-testid={`mode-${id}`}
              className={cn(
                "flex min-w-0 flex-col items-center gap-1 rounded-lg border-2 px-2 py-3 text-sm transition-colors",
                mode === id ? "border-primary bg-primary/10" : "border-transparent bg-secondary/60 hover:border-primary/40",
              )}
            >
              <Icon className="h-5 w-5 text-primary" aria-hidden="true" />
              <span className="font-semibold">{title}</span>
              <span className="text-xs text-muted-foreground">{description}</span>
            </button>
          ))}
        </div>
      </fieldset>
    </TrainingWelcome>
  );
}

/** A button's text, or the AI's "generating" while the next e-mails are being written. */
function WhileGenerating({ busy, t, label }: { busy: boolean; t: TFunction; label: string }) {
  if (!busy) return label;
  return (
    <>
      <Spinner /> {t("phishingAI:generating")}
    </>
  );
}

function EmailCard({
  t,
  round,
  tierText,
  busy,
  finishing,
  failed,
  onJudge,
  onNext,
}: {
  t: TFunction;
  round: Round;
  tierText: string;
  busy: boolean;
  finishing: boolean;
  failed: boolean;
  onJudge: (verdict: Verdict) => void;
  onNext: () => void;
}) {
  const email = round.emails[round.index];
  const judged = round.verdict !== null;
  const right = judged && (round.verdict === "phishing") === email.isPhishing;
  const more = round.index < roundTotal(round) - 1;
  const card = useRef<HTMLDivElement>(null);
  const nextButton = useRef<HTMLButtonElement>(null);

  // Each e-mail opens at the top, with the counter and its From line in view.
  useEffect(() => {
    if (card.current) scrollerOf(card.current).scrollTo?.({ top: 0 });
  }, [round.index]);
  // The verdict's buttons are gone: the next step takes the focus and comes
  // into view at once (a gliding page would move it from under a quick click).
  useEffect(() => {
    if (!judged) return;
    nextButton.current?.focus({ preventScroll: true });
    nextButton.current?.scrollIntoView?.({ block: "nearest" });
  }, [judged]);
  return (
    <Card ref={card}>
      <CardContent className="flex flex-col gap-4 p-4 pt-5 sm:p-6">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <TierBadge tier={round.tier} emoji={PHISHING_TIER_EMOJI[round.tier]} label={tierText} />
          <span className="text-sm text-muted-foreground">{t("email", { number: round.index + 1 })}</span>
        </div>
        <article data-testid="email" className="flex flex-col gap-3 rounded-lg border bg-background/60 p-3 sm:p-4">
          <div className="flex flex-col gap-1 border-b pb-3 text-sm">
            <p className="break-words">
              <span className="font-semibold text-muted-foreground">{t("from")}</span>{" "}
              <span dir="auto" className="font-semibold" data-testid="email-sender">
                {email.sender}
              </span>{" "}
              <span dir="ltr" className="break-all text-muted-foreground" data-testid="email-address">
                &lt;{email.senderEmail}&gt;
              </span>
            </p>
            <p className="break-words">
              <span className="font-semibold text-muted-foreground">{t("subject")}</span>{" "}
              <span data-testid="email-subject" dir={textDirection(email.subject)} className="font-semibold">
                {email.subject}
              </span>
            </p>
          </div>
          <p data-testid="email-body" dir={textDirection(email.body)} className="whitespace-pre-wrap break-words text-sm leading-relaxed">
            {email.body}
          </p>
        </article>

        {!judged && (
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
            <Button
              variant="destructive"
              onClick={() => onJudge("phishing")}
              icon={<TriangleAlert className="h-4 w-4" aria-hidden="true" />}
            >
              {t("reportFake")}
            </Button>
            <Button variant="secondary" onClick={() => onJudge("safe")} icon={<ShieldCheck className="h-4 w-4" aria-hidden="true" />}>
              {t("markSafe")}
            </Button>
          </div>
        )}

        {judged && (
          <div className="flex flex-col gap-3" data-testid="reveal">
            <div
              data-testid="verdict"
              data-right={String(right)}
              className={cn(
                "rounded-lg border p-3",
                right ? "border-emerald-500/40 bg-emerald-500/10" : "border-amber-500/40 bg-amber-500/10",
              )}
            >
              <p className="font-semibold">{right ? t("greatDetective") : t("notQuite")}</p>
              <p className="text-sm">
                {right
                  ? email.isPhishing
                    ? t("spottedPhishing")
                    : t("correctLegitimate")
                  : email.isPhishing
                    ? t("wasPhishing")
                    : t("wasSafe")}
              </p>
            </div>
            {email.isPhishing && email.redFlags.length > 0 && (
              <section data-testid="red-flags" className="rounded-lg border border-red-500/40 bg-red-500/5 p-3">
                <h3 className="mb-2 font-semibold text-red-700 dark:text-red-300">{t("redFlagsDetected")}</h3>
                <ul className="flex flex-col gap-2 text-sm">
                  {email.redFlags.map((flag, index) => (
                    <li key={index} className="flex flex-col">
                      <span className="font-semibold" dir={textDirection(flag.label)}>
                        🚩 {flag.label}
                      </span>
                      <span className="text-muted-foreground" dir={textDirection(flag.description)}>
                        {flag.description}
                      </span>
                    </li>
                  ))}
                </ul>
              </section>
            )}
            {!email.isPhishing && (
              <section className="rounded-lg border border-emerald-500/40 bg-emerald-500/5 p-3">
                <h3 className="mb-1 font-semibold text-emerald-700 dark:text-emerald-300">{t("whySafe")}</h3>
                <p className="text-sm" dir={textDirection(email.explanation)}>
                  {email.explanation}
                </p>
              </section>
            )}
            <section className="rounded-lg border bg-secondary/40 p-3">
              <h3 className="mb-1 font-semibold">{t("detectiveNotes")}</h3>
              <p className="text-sm text-muted-foreground" dir={textDirection(email.explanation)}>
                {email.explanation}
              </p>
            </section>
            {failed && <SaveFailure message={t("saveFailed")} />}
            <Button ref={nextButton} onClick={onNext} disabled={busy} loading={finishing} className="scroll-mb-4">
              {busy ? (
                <>
                  <Spinner /> {t("phishingAI:generatingShort")}
                </>
              ) : more ? (
                t("nextEmail")
              ) : (
                t("seeResults")
              )}
            </Button>
          </div>
        )}
      </CardContent>
    </Card>
  );
}

function DojoResults({
  t,
  round,
  shownXp,
  tierText,
  busy,
  onPlayAgain,
  onHome,
}: {
  t: TFunction;
  round: Round;
  shownXp: number;
  tierText: string;
  busy: boolean;
  onPlayAgain: () => void;
  onHome: () => void;
}) {
  return (
    <RoundResultCard
      tally={{ right: round.correct, total: round.emails.length, bestStreak: round.bestStreak, xp: shownXp }}
      bands={PHISHING_BANDS}
      titleOf={(band) => t(band.titleKey)}
      subtitle={
        round.mode === "ai"
          ? t("phishingAI:aiChallengeComplete")
          : t("modeComplete", { emoji: PHISHING_TIER_EMOJI[round.tier], mode: tierText })
      }
      labels={{
        right: t("correct"),
        bestStreak: t("bestStreak"),
        xp: t("xpEarned"),
        playAgain: <WhileGenerating busy={busy} t={t} label={t("playAgain")} />,
        home: t("backToDashboard"),
      }}
      onPlayAgain={onPlayAgain}
      playAgainDisabled={busy}
      onHome={onHome}
    />
  );
}
