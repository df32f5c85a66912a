import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { History, Link2, Loader2, Search, ShieldAlert, ShieldCheck, ShieldX, Users } from "lucide-react";
import { invokeCommand } from "@/shell/invoke";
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
  LINK_HISTORY_KEY,
  LINK_VERDICT_TITLE_KEYS,
  communityKey,
  isAbsoluteUrl,
  isLinkHistoryEntry,
  linkVerdict,
  reputationBadge,
  riskLevelKey,
  webAddressOf,
  type LinkHistoryEntry,
} from "./linkRules";

const VERDICT_ICONS: Record<VerdictStyle, typeof ShieldX> = { danger: ShieldX, caution: ShieldAlert, safe: ShieldCheck };

/** The scanned address: a link only for http and https, text for anything else. */
function TargetAddress({ target }: { target: string }) {
  const href = webAddressOf(target);
  const className = "block truncate font-medium";
  if (!href) {
    return (
      <span className={className} dir="ltr" title={target} data-testid="scanned-target">
        {target}
      </span>
    );
  }
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className={cn(className, "text-sky-700 underline-offset-2 hover:underline dark:text-sky-300")}
      dir="ltr"
      title={target}
      data-testid="scanned-target"
    >
      {target}
    </a>
  );
}

export default function LinkScannerPage() {
  const { t, i18n } = useTranslation(["linkScanner", "common"]);
  const track = useTrackActivity();
  const history = useLocalHistory<LinkHistoryEntry>(LINK_HISTORY_KEY, isLinkHistoryEntry);
  const [url, setUrl] = useState("");
  const [running, setRunning] = useState(0);
  const [resultShown, setResultShown] = useState(false);
  const [result, setResult] = useState<ScanResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [malformed, setMalformed] = useState(false);
  // Scans a history row starts may overlap; the newest one started wins the view.
  const started = useRef(0);
  const shown = useRef(0);
  const [shownScan, setShownScan] = useState(0);
  const scanning = running > 0;
  const progress = useSimulatedProgress(scanning, { intervalMs: 200, maxStep: 15 });

  async function scan(target: string) {
    if (!target) return;
    const mine = ++started.current;
    setRunning((n) => n + 1);
    setError(null);
    setMalformed(false);
    setResultShown(false);
    try {
      const answer = await invokeCommand("scan_url", { url: target });
      if (mine >= shown.current) {
        shown.current = mine;
        setShownScan(mine);
        setResult(answer);
        setResultShown(true);
        progress.complete();
      }
      history.add({ id: historyId(), url: answer.target, date: historyDate(i18n.language), status: answer.status });
      await track("scan_link", { url: answer.target });
    } catch (failure) {
      console.error(failure);
      setError(failureMessage(failure));
    } finally {
      setRunning((n) => n - 1);
    }
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    // This webview shows no hint of its own for a malformed URL field.
    if (!isAbsoluteUrl(url)) {
      setMalformed(true);
      return;
    }
    void scan(url);
  }

  function rescan(entry: LinkHistoryEntry) {
    setUrl(entry.url);
    void scan(entry.url);
  }

  function close() {
    setResult(null);
    setResultShown(false);
    setError(null);
    setUrl("");
    progress.reset();
  }

  const guide = [
    { icon: "📋", text: t("guideStep1") },
    { icon: "📥", text: t("guideStep2") },
    { icon: "🔍", text: t("guideStep3") },
    { icon: "✅", text: t("guideStep4") },
  ];

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 p-4 sm:p-6" data-testid="link-scanner-page">
      <ToolPageHeader
        icon={<Link2 size={24} />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perScan")}
      />

      <form noValidate onSubmit={submit} className="flex flex-col gap-3 rounded-[0.75rem] border bg-card p-5 shadow-sm">
        <div className="flex flex-col gap-3 sm:flex-row">
          <input
            type="url"
            name="url"
            value={url}
            onChange={(event) => {
              setUrl(event.target.value);
              setMalformed(false);
            }}
            placeholder={t("placeholder")}
            aria-label={t("placeholder")}
            aria-invalid={malformed}
            aria-describedby={malformed ? "link-malformed" : undefined}
            dir="ltr"
            autoComplete="off"
            spellCheck={false}
            className="min-w-0 flex-1 rounded-lg border border-input bg-background px-4 py-2.5 text-sm outline-none focus:ring-2 focus:ring-ring"
          />
          <button
            type="submit"
            disabled={scanning || url === ""}
            className="flex shrink-0 items-center justify-center gap-2 rounded-lg bg-gradient-to-r from-sky-500 to-indigo-600 px-5 py-2.5 text-sm font-bold text-white shadow hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {scanning ? <Loader2 size={16} className="animate-spin" /> : <Search size={16} />}
            {scanning ? t("checking") : t("scanNow")}
          </button>
        </div>
        {malformed && (
          <p id="link-malformed" role="alert" className={cn("text-sm", BAD_TEXT)} data-testid="malformed-url">
            {t("invalidUrl")}
          </p>
        )}
        {scanning && <WaitingProgress caption={t("analyzingLayers")} value={progress.progress} />}
      </form>

      {error && <ErrorNotice message={error} />}

      <QuickGuide steps={guide} />

      {resultShown && result ? (
        <LinkResult key={shownScan} result={result} onClose={close} />
      ) : (
        <section className="rounded-[0.75rem] border bg-card p-5 shadow-sm" data-testid="link-history">
          <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
            <h2 className="flex items-center gap-2 text-lg font-bold">
              <History size={18} aria-hidden />
              {t("recentInvestigations")}
            </h2>
            <span className="text-sm text-muted-foreground">{t("logsSaved", { count: history.entries.length })}</span>
          </div>
          {history.entries.length === 0 ? (
            <div className="py-8 text-center">
              <p className="font-semibold">{t("noLogsYet")}</p>
              <p className="text-sm text-muted-foreground">{t("startFirst")}</p>
            </div>
          ) : (
            <ul className="flex flex-col gap-2">
              {history.entries.map((entry) => {
                const style = linkVerdict(entry.status);
                const Icon = VERDICT_ICONS[style];
                return (
                  <li key={entry.id}>
                    <button
                      type="button"
                      onClick={() => rescan(entry)}
                      data-testid="history-row"
                      className={cn(
                        "flex w-full items-center gap-3 rounded-lg border p-3 text-start hover:bg-secondary",
                        VERDICT_TONE[style].panel,
                      )}
                    >
                      <span className={cn("flex h-9 w-9 shrink-0 items-center justify-center rounded-full", VERDICT_TONE[style].icon)}>
                        <Icon size={18} aria-hidden />
                      </span>
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm font-medium" dir="ltr" title={entry.url}>
                          {entry.url}
                        </span>
                        <span className="block text-xs text-muted-foreground">{shownHistoryDate(entry, i18n.language)}</span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}
    </div>
  );
}

function LinkResult({ result, onClose }: { result: ScanResult; onClose: () => void }) {
  const { t } = useTranslation(["linkScanner", "common"]);
  const style = linkVerdict(result.status);
  const flags = flagCount(result.stats);
  const vendors = vendorCount(result.detections);
  const reputation = reputationBadge(result.reputation);

  return (
    <div className="flex flex-col gap-5" data-testid="link-result">
      <VerdictPanel
        style={style}
        caption={t("securityVerdict")}
        title={t(LINK_VERDICT_TITLE_KEYS[style])}
        target={<TargetAddress target={result.target} />}
        counters={[
          { id: "threats", label: t("threats"), value: result.stats.malicious, tone: BAD_TEXT },
          { id: "alerts", label: t("alerts"), value: result.stats.suspicious, tone: "text-orange-700 dark:text-orange-300" },
          { id: "safe", label: t("safe"), value: safeCount(result.stats), tone: GOOD_TEXT },
        ]}
        closeLabel={t("common:close")}
        onClose={onClose}
      />

      <div className="grid gap-5 md:grid-cols-2">
        <section className="flex flex-col gap-3 rounded-[0.75rem] border bg-card p-5 shadow-sm">
          <h3 className="flex items-center gap-2 font-bold">
            <Search size={18} aria-hidden />
            {t("engineResults")}
          </h3>
          <p className="text-2xl font-bold" data-testid="flags-vendors">
            {t("flagsVendors", { flags, vendors })}
          </p>
          <p className="text-sm text-muted-foreground">
            {t("overallRisk")}:{" "}
            <span className={cn("font-bold", flags > 0 ? BAD_TEXT : GOOD_TEXT)} data-testid="risk-level">
              {t(riskLevelKey(flags))}
            </span>
          </p>
          <EngineBar flags={flags} vendors={vendors} />
        </section>

        <section className="flex flex-col gap-3 rounded-[0.75rem] border bg-card p-5 shadow-sm">
          <div className="flex items-center justify-between gap-3">
            <h3 className="flex items-center gap-2 font-bold">
              <Users size={18} aria-hidden />
              {t("communityTrust")}
            </h3>
            <span
              dir="ltr"
              data-testid="reputation"
              className={cn(
                "rounded-full px-3 py-1 text-sm font-bold",
                reputation.good ? "bg-emerald-500/15 " + GOOD_TEXT : "bg-red-500/15 " + BAD_TEXT,
              )}
            >
              {reputation.text}
            </span>
          </div>
          <p className="text-sm" data-testid="community-text">
            {t(communityKey(result.reputation))}
          </p>
          <p className="text-xs text-muted-foreground">{t("communityBasedOn", { count: vendors })}</p>
        </section>
      </div>

      <section className="flex flex-col gap-3 rounded-[0.75rem] border bg-card p-5 shadow-sm">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="font-bold">{t("detailedInvestigation")}</h3>
          <span className="text-sm text-muted-foreground">{t("securityChecks", { count: vendors })}</span>
        </div>
        <DetectionTable
          detections={result.detections}
          columns={{ engine: t("securityExpert"), result: t("reason"), category: t("status") }}
          emptyResult={t("noThreatsFound")}
        />
      </section>

      <ScanAIAnalysis
        scanData={{
          target: result.target,
          status: result.status,
          stats: result.stats,
          detections: result.detections,
          type: "link",
        }}
      />
    </div>
  );
}
