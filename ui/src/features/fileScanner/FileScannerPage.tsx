import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Fingerprint, FileSearch, FileText, FolderOpen, History, Loader2, ShieldAlert, ShieldCheck, ShieldX, Sparkles } from "lucide-react";
import { invokeCommand } from "@/shell/invoke";
import { openFileDialog } from "@/shell/dialog";
import type { ScanResult } from "@/shell/commands";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { useLocalHistory } from "@/hooks/useLocalHistory";
import { useSimulatedProgress } from "@/hooks/useSimulatedProgress";
import { historyDate, historyId, shownHistoryDate } from "@/lib/localHistory";
import { flagCount, safeCount, vendorCount, type VerdictStyle } from "@/lib/scanSummary";
import { failureMessage } from "@/stores/failure";
import { cn } from "@/lib/cn";
import { QuickGuide } from "@/components/QuickGuide";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { ErrorNotice } from "@/components/ErrorNotice";
import { WaitingProgress } from "@/components/WaitingProgress";
import { DetectionTable } from "@/components/scanResult/DetectionTable";
import { EngineBar } from "@/components/scanResult/EngineBar";
import { VerdictPanel } from "@/components/scanResult/VerdictPanel";
import { BAD_TEXT, GOOD_TEXT, VERDICT_TONE } from "@/components/scanResult/verdictTone";
import { ScanAIAnalysis } from "@/components/scanAnalysis/ScanAIAnalysis";
import {
  FILE_HISTORY_KEY,
  FILE_VERDICT_TITLE_KEYS,
  fileSizeText,
  fileVerdict,
  isFileHistoryEntry,
  type FileHistoryEntry,
} from "./fileRules";

const VERDICT_ICONS: Record<VerdictStyle, typeof ShieldX> = { danger: ShieldX, caution: ShieldAlert, safe: ShieldCheck };

export default function FileScannerPage() {
  const { t, i18n } = useTranslation(["fileScanner", "common"]);
  const track = useTrackActivity();
  const history = useLocalHistory<FileHistoryEntry>(FILE_HISTORY_KEY, isFileHistoryEntry);
  const [scanning, setScanning] = useState(false);
  const [resultShown, setResultShown] = useState(false);
  const [result, setResult] = useState<ScanResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [scanCount, setScanCount] = useState(0);
  const progress = useSimulatedProgress(scanning, { intervalMs: 300, maxStep: 10 });

  async function pickAndScan() {
    let chosen: string | string[] | null;
    try {
      chosen = await openFileDialog({ multiple: false, directory: false });
    } catch (failure) {
      console.error("Failed to open file dialog", failure);
      return;
    }
    if (typeof chosen !== "string") return;

    setScanning(true);
    setError(null);
    setResultShown(false);
    try {
      const answer = await invokeCommand("scan_file", { filePath: chosen });
      setResult(answer);
      setScanCount((n) => n + 1);
      setResultShown(true);
      progress.complete();
      history.add({ id: historyId(), target: answer.target, date: historyDate(i18n.language), status: answer.status });
      await track("scan_file", { fileName: answer.target });
    } catch (failure) {
      console.error(failure);
      setError(failureMessage(failure));
    } finally {
      setScanning(false);
    }
  }

  function reset() {
    setResult(null);
    setResultShown(false);
    setError(null);
    progress.reset();
  }

  const guide = [
    { icon: "📂", text: t("guideStep1") },
    { icon: "⏳", text: t("guideStep2") },
    { icon: "🛡️", text: t("guideStep3") },
    { icon: "🗑️", text: t("guideStep4") },
  ];
  const showingResult = resultShown && result !== null;

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 p-4 sm:p-6" data-testid="file-scanner-page">
      <ToolPageHeader
        icon={<FileSearch size={24} />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+15 XP"
        xpCaption={t("common:perScan")}
      />
      <QuickGuide steps={guide} />

      {showingResult ? (
        <>
          {error && <ErrorNotice title={t("oopsWrong")} message={error} action={{ label: t("tryAgain"), onClick: reset }} />}
          <FileResult key={scanCount} result={result} onClose={reset} />
        </>
      ) : (
        <>
          <section
            className="flex flex-col items-center gap-4 rounded-[0.75rem] border-2 border-dashed bg-card p-8 text-center shadow-sm"
            data-testid="pick-area"
          >
            {scanning ? (
              <>
                <Loader2 size={40} className="animate-spin text-sky-500" aria-hidden />
                <p className="text-lg font-bold">{t("analyzingFile")}</p>
                <WaitingProgress caption={t("deepInspection")} value={progress.progress} />
              </>
            ) : (
              <>
                <span className="flex h-16 w-16 items-center justify-center rounded-full bg-sky-500/15 text-sky-600 dark:text-sky-300">
                  <FolderOpen size={32} aria-hidden />
                </span>
                <div>
                  <p className="text-lg font-bold">{t("readyToScan")}</p>
                  <p className="mx-auto max-w-md text-sm text-muted-foreground">{t("uploadDescription")}</p>
                </div>
                <button
                  type="button"
                  onClick={() => void pickAndScan()}
                  data-testid="pick-file"
                  className="flex items-center gap-2 rounded-lg bg-gradient-to-r from-sky-500 to-indigo-600 px-6 py-2.5 font-bold text-white shadow hover:opacity-90"
                >
                  <FolderOpen size={18} aria-hidden />
                  {t("pickAFile")}
                </button>
                <p className="text-xs text-muted-foreground">{t("maxSizeInfo")}</p>
              </>
            )}
            {error && (
              <div className="w-full text-start">
                <ErrorNotice title={t("oopsWrong")} message={error} action={{ label: t("tryAgain"), onClick: () => setError(null) }} />
              </div>
            )}
          </section>

          <section className="rounded-[0.75rem] border bg-card p-5 shadow-sm" data-testid="file-history">
            <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
              <h2 className="flex items-center gap-2 text-lg font-bold">
                <History size={18} aria-hidden />
                {t("recentScans")}
              </h2>
              <span className="text-sm text-muted-foreground">{t("filesTracked", { count: history.entries.length })}</span>
            </div>
            {history.entries.length === 0 ? (
              <div className="py-8 text-center">
                <p className="font-semibold">{t("noHistoryYet")}</p>
                <p className="text-sm text-muted-foreground">{t("noHistoryDesc")}</p>
              </div>
            ) : (
              <ul className="flex flex-col gap-2">
                {history.entries.map((entry) => {
                  const style = fileVerdict(entry.status);
                  const Icon = VERDICT_ICONS[style];
                  return (
                    <li
                      key={entry.id}
                      data-testid="history-row"
                      className={cn("flex items-center gap-3 rounded-lg border p-3", VERDICT_TONE[style].panel)}
                    >
                      <span className={cn("flex h-9 w-9 shrink-0 items-center justify-center rounded-full", VERDICT_TONE[style].icon)}>
                        <Icon size={18} aria-hidden />
                      </span>
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm font-medium" title={entry.target}>
                          <bdi>{entry.target}</bdi>
                        </span>
                        <span className="block text-xs text-muted-foreground">{shownHistoryDate(entry, i18n.language)}</span>
                      </span>
                      <span className={cn("shrink-0 text-sm font-bold", VERDICT_TONE[style].text)}>{entry.status}</span>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        </>
      )}
    </div>
  );
}

function FileResult({ result, onClose }: { result: ScanResult; onClose: () => void }) {
  const { t } = useTranslation(["fileScanner", "common"]);
  const style = fileVerdict(result.status);
  const detections = result.detections ?? [];
  const flags = flagCount(result.stats);
  const vendors = vendorCount(detections);
  const size = fileSizeText(result.file_size);

  return (
    <div className="flex flex-col gap-5" data-testid="file-result">
      <VerdictPanel
        style={style}
        caption={t("securityReport")}
        title={t(FILE_VERDICT_TITLE_KEYS[style])}
        target={
          <span className="flex min-w-0 items-center gap-1.5">
            <FileText size={16} className="shrink-0" aria-hidden />
            <span className="truncate font-medium" title={result.target} data-testid="scanned-target">
              <bdi>{result.target}</bdi>
            </span>
          </span>
        }
        counters={[
          { id: "dangers", label: t("dangers"), value: result.stats.malicious ?? 0, tone: BAD_TEXT },
          { id: "warnings", label: t("warnings"), value: result.stats.suspicious ?? 0, tone: "text-orange-700 dark:text-orange-300" },
          { id: "safe", label: t("safe"), value: safeCount(result.stats), tone: GOOD_TEXT },
        ]}
        closeLabel={t("common:close")}
        onClose={onClose}
      />

      <div className="grid gap-5 md:grid-cols-3">
        <section className="flex min-w-0 flex-col gap-2 rounded-[0.75rem] border bg-card p-5 shadow-sm">
          <h3 className="flex items-center gap-2 font-bold">
            <FileText size={18} aria-hidden />
            {t("fileInfo")}
          </h3>
          <p className="flex justify-between gap-2 text-sm">
            <span className="text-muted-foreground">{t("size")}</span>
            <span className="font-semibold" dir="ltr" data-testid="file-size">
              {size ?? t("unknown")}
            </span>
          </p>
          <p className="flex justify-between gap-2 text-sm">
            <span className="text-muted-foreground">{t("statusLabel")}</span>
            <span className={cn("truncate font-semibold", result.status === "clean" ? GOOD_TEXT : BAD_TEXT)} data-testid="file-status">
              {result.status}
            </span>
          </p>
        </section>

        <section className="flex min-w-0 flex-col gap-2 rounded-[0.75rem] border bg-card p-5 shadow-sm">
          <h3 className="flex items-center gap-2 font-bold">
            <FileSearch size={18} aria-hidden />
            {t("detection")}
          </h3>
          <p className="text-sm text-muted-foreground">{t("engineFlags")}</p>
          <p className={cn("text-2xl font-bold", flags > 0 ? BAD_TEXT : GOOD_TEXT)} dir="ltr" data-testid="engine-flags">
            {flags} / {vendors}
          </p>
          <EngineBar flags={flags} vendors={vendors} />
        </section>

        <section className="flex min-w-0 flex-col gap-2 rounded-[0.75rem] border bg-card p-5 shadow-sm">
          <h3 className="flex items-center gap-2 font-bold">
            <Fingerprint size={18} aria-hidden />
            {t("fingerprint")}
          </h3>
          <p className="text-xs text-muted-foreground">{t("sha256Hash")}</p>
          <p className="break-all font-mono text-xs" dir="ltr" data-testid="file-hash">
            {result.file_hash ?? t("calculating")}
          </p>
        </section>
      </div>

      {result.status !== "clean" && (
        <section className="flex flex-col gap-3 rounded-[0.75rem] border border-red-500/40 bg-red-500/10 p-5" data-testid="safety-panel">
          <h3 className={cn("flex items-center gap-2 text-lg font-bold", BAD_TEXT)}>
            <ShieldAlert size={20} aria-hidden />
            {t("safetyFirst")}
          </h3>
          <p className="text-sm">{t("safetyFirstDesc")}</p>
          <div className="flex flex-wrap gap-3">
            <button type="button" className="rounded-lg border border-orange-500/50 bg-orange-500/15 px-4 py-2 text-sm font-semibold">
              {t("quarantine")}
            </button>
            <button type="button" className="rounded-lg border border-red-500/50 bg-red-500/15 px-4 py-2 text-sm font-semibold">
              {t("deleteForever")}
            </button>
          </div>
        </section>
      )}

      <section className="flex flex-col gap-3 rounded-[0.75rem] border bg-card p-5 shadow-sm">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="font-bold">{t("expertAnalysis")}</h3>
          <span className="text-sm text-muted-foreground">{t("securityChecks", { count: vendors })}</span>
        </div>
        {detections.length === 0 ? (
          <div
            className="flex items-center gap-3 rounded-lg border border-emerald-500/40 bg-emerald-500/10 p-4"
            data-testid="clean-whistle"
          >
            <Sparkles size={22} className={GOOD_TEXT} aria-hidden />
            <div>
              <p className={cn("font-bold", GOOD_TEXT)}>{t("cleanWhistle")}</p>
              <p className="text-sm text-muted-foreground">{t("cleanWhistleDesc")}</p>
            </div>
          </div>
        ) : (
          <DetectionTable
            detections={detections}
            columns={{ engine: t("securityExpert"), result: t("finding"), category: t("verdict") }}
            emptyResult={t("noThreatsDetected")}
          />
        )}
      </section>

      <ScanAIAnalysis scanData={{ target: result.target, status: result.status, stats: result.stats, detections, type: "file" }} />
    </div>
  );
}
