import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Lightbulb, Loader2, Search, ShieldCheck, Skull, Terminal, Zap } from "lucide-react";
import { Card } from "@/components/Card";
import { cn } from "@/lib/cn";
import { createLatestGate } from "@/lib/latestRequest";
import { completeChat } from "@/services/aiGateway";
import {
  buildNarrativePrompt,
  NARRATIVE_OPTIONS,
  narrativeRunKey,
  parseAttackNarrative,
  type NarrativeLabel,
  type NarrativeLine,
} from "./attackNarrative";
import type { PasswordTraits } from "./passwordRating";

function rowLook(label: NarrativeLabel, score: number) {
  switch (label) {
    case "ASSESSMENT":
      return { icon: <Search size={16} />, className: "border-blue-500/30 bg-blue-500/10 text-blue-700 dark:text-blue-300" };
    case "ATTACK":
      return { icon: <Zap size={16} />, className: "border-orange-500/30 bg-orange-500/10 text-orange-700 dark:text-orange-300" };
    case "RESULT":
      return score >= 5
        ? { icon: <ShieldCheck size={16} />, className: "border-emerald-500/30 bg-emerald-500/10 text-emerald-700 dark:text-emerald-300" }
        : { icon: <Skull size={16} />, className: "border-red-500/30 bg-red-500/10 text-red-700 dark:text-red-300" };
    case "TIP":
      return { icon: <Lightbulb size={16} />, className: "border-amber-500/30 bg-amber-500/10 text-amber-700 dark:text-amber-300" };
  }
}

/** The AI's dramatised attack on a password with these traits; it never sees the password. */
export function AttackNarrative({ passwordTraits }: { passwordTraits: PasswordTraits }) {
  const { t, i18n } = useTranslation("attackNarrative");
  const language = i18n.language;
  const runKey = narrativeRunKey(passwordTraits);
  const [lines, setLines] = useState<NarrativeLine[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const traits = useRef(passwordTraits);
  traits.current = passwordTraits;
  const last = useRef<{ language: string; runKey: string; started: boolean } | null>(null);
  const gate = useRef(createLatestGate());

  useEffect(() => {
    const previous = last.current;
    if (previous && previous.language === language && previous.runKey === runKey && previous.started) return;
    last.current = { language, runKey, started: true };
    const ticket = gate.current.start();
    setLines([]);
    setError(null);
    setLoading(true);
    const prompt = buildNarrativePrompt(traits.current, language);
    completeChat([{ role: "user", content: prompt }], NARRATIVE_OPTIONS)
      .then((answer) => {
        if (ticket.isLatest()) setLines(parseAttackNarrative(answer));
      })
      .catch((failure: unknown) => {
        if (!ticket.isLatest()) return;
        console.error("Attack narrative failed:", failure);
        setError(t("error"));
      })
      .finally(() => {
        if (ticket.isLatest()) setLoading(false);
      });
  }, [language, runKey, t]);

  useEffect(() => {
    const requests = gate.current;
    return () => requests.cancel();
  }, []);

  return (
    <Card className="flex flex-col gap-4 p-5 sm:p-6" data-testid="attack-narrative">
      <div className="flex flex-wrap items-center gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-red-500 to-orange-500 text-white">
          <Terminal size={20} aria-hidden />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="font-bold">{t("title")}</h2>
          <p className="text-sm text-muted-foreground">{loading ? t("analyzing") : t("subtitle")}</p>
        </div>
        {!loading && !error && lines.length > 0 && (
          <span className="rounded-full bg-emerald-500/15 px-3 py-1 text-xs font-bold text-emerald-700 dark:text-emerald-300">
            {t("complete")}
          </span>
        )}
      </div>
      {error ? (
        <p role="alert" className="text-sm text-error" data-testid="narrative-error">
          {error}
        </p>
      ) : loading ? (
        <div className="flex flex-col gap-3" data-testid="narrative-loading">
          <p className="flex items-center gap-2 text-sm text-muted-foreground">
            <Loader2 size={16} className="animate-spin" aria-hidden />
            {t("thinking")}
          </p>
          {[0, 1, 2, 3].map((row) => (
            <div key={row} className="h-10 animate-pulse rounded-lg bg-secondary" />
          ))}
        </div>
      ) : (
        <ul className="flex flex-col gap-3" data-testid="narrative-lines">
          {lines.map((line) => {
            const look = rowLook(line.label, passwordTraits.score);
            return (
              <li key={line.label} className={cn("flex flex-col gap-1 rounded-lg border p-3", look.className)}>
                <span className="flex items-center gap-2 text-xs font-extrabold tracking-wider">
                  {look.icon}
                  {line.label}
                </span>
                <span className="text-sm text-foreground">{line.content}</span>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
