import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Bot, CheckCircle2, Loader2 } from "lucide-react";
import { streamChat } from "@/services/aiGateway";
import { MarkdownAnswer } from "@/components/answer/MarkdownAnswer";
import { useRunOncePerKey } from "@/hooks/useRunOncePerKey";
import { cn } from "@/lib/cn";
import { SCAN_ANALYSIS_OPTIONS, buildScanAnalysisPrompt, scanAnalysisKey, type ScanAnalysisInput } from "./scanAnalysisPrompt";

export function ScanAIAnalysis({ scanData }: { scanData: ScanAnalysisInput }) {
  const { t, i18n } = useTranslation("scanAIAnalysis");
  const [answer, setAnswer] = useState("");
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const language = i18n.language;

  useRunOncePerKey(scanAnalysisKey(scanData), language, (isCurrent) => {
    setLoading(true);
    setAnswer("");
    void (async () => {
      try {
        const pieces = streamChat([{ role: "user", content: buildScanAnalysisPrompt(scanData, language) }], SCAN_ANALYSIS_OPTIONS);
        for await (const piece of pieces) {
          // A replaced run stops reading, so none of its text reaches the newer answer.
          if (!isCurrent()) return;
          setAnswer((text) => text + piece);
        }
      } catch (failure) {
        if (!isCurrent()) return;
        console.error("AI analysis failed:", failure);
        setError(t("error"));
      } finally {
        if (isCurrent()) setLoading(false);
      }
    })();
  });

  const waitingForText = loading && answer === "";
  return (
    <section
      data-testid="scan-ai-analysis"
      aria-busy={loading}
      className="rounded-[0.75rem] border border-violet-500/30 bg-card p-5 text-card-foreground shadow-sm"
    >
      <header className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-3">
          <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-violet-500 to-fuchsia-500 text-white">
            <Bot size={20} />
          </span>
          <div className="min-w-0">
            <h3 className="text-lg font-bold">{t("title")}</h3>
            <p className="text-sm text-muted-foreground">{loading ? t("analyzing") : t("subtitle")}</p>
          </div>
        </div>
        {loading ? (
          <span className="flex items-center gap-1.5 rounded-full bg-violet-500/15 px-3 py-1 text-xs font-semibold text-violet-700 dark:text-violet-300">
            <Loader2 size={14} className="animate-spin" />
            {t("thinking")}
          </span>
        ) : (
          !error && (
            <span className="flex items-center gap-1.5 rounded-full bg-emerald-500/15 px-3 py-1 text-xs font-semibold text-emerald-700 dark:text-emerald-300">
              <CheckCircle2 size={14} />
              {t("complete")}
            </span>
          )
        )}
      </header>
      {error ? (
        <p role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-700 dark:text-red-300">
          {error}
        </p>
      ) : waitingForText ? (
        <div className="flex flex-col gap-2" aria-hidden="true">
          {["w-full", "w-5/6", "w-2/3"].map((width) => (
            <div key={width} className={cn("h-3 animate-pulse rounded bg-muted", width)} />
          ))}
        </div>
      ) : (
        <div data-testid="scan-ai-answer">
          <MarkdownAnswer content={answer} isStreaming={loading} className="break-words text-sm leading-relaxed" />
          {loading && (
            <p className="mt-3 flex items-center gap-1.5 text-xs text-muted-foreground">
              <Loader2 size={12} className="animate-spin" />
              {t("stillAnalyzing")}
            </p>
          )}
        </div>
      )}
    </section>
  );
}
