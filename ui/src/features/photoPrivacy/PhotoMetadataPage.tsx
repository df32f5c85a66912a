import { useState } from "react";
import { useTranslation } from "react-i18next";
import {
  AlertTriangle,
  Camera,
  CheckCircle2,
  ChevronDown,
  Clock,
  FileImage,
  History,
  ImageIcon,
  Loader2,
  MapPin,
  Ruler,
  ShieldCheck,
  SlidersHorizontal,
  Sparkles,
  Wrench,
  X,
} from "lucide-react";
import { invokeCommand } from "@/shell/invoke";
import { openFileDialog, saveFileDialog } from "@/shell/dialog";
import { openExternalUrl } from "@/shell/opener";
import type { ImageMetadata } from "@/shell/commands";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { useLocalHistory } from "@/hooks/useLocalHistory";
import { useSimulatedProgress } from "@/hooks/useSimulatedProgress";
import { historyDate, historyId, shownHistoryDate } from "@/lib/localHistory";
import { failureMessage } from "@/stores/failure";
import { cn } from "@/lib/cn";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { ErrorNotice } from "@/components/ErrorNotice";
import { WaitingProgress } from "@/components/WaitingProgress";
import { MetadataRow } from "./MetadataRow";
import { ReportCard } from "./ReportCard";
import {
  IMAGE_HISTORY_KEY,
  STATUS_TITLE_KEYS,
  cleanedCopyProposal,
  historyStatus,
  historyWordKey,
  isImageHistoryEntry,
  risksCount,
  safeMapUrl,
  secretsCount,
  statusCounterKey,
  statusStyle,
  type ImageScanHistoryEntry,
  type PhotoStatus,
} from "./photoRules";

// Shown in English in both languages.
const DIALOG_FAILED = "Failed to open file dialog.";
const NOTHING_TO_STRIP = "No EXIF metadata found to strip.";
const CLEANED = "Photo cleaned successfully! All hidden metadata removed.";

const STYLE: Record<PhotoStatus, { panel: string; text: string; icon: typeof AlertTriangle }> = {
  has_exif: { panel: "border-amber-500/40 bg-amber-500/10", text: "text-amber-700 dark:text-amber-300", icon: AlertTriangle },
  clean: { panel: "border-emerald-500/40 bg-emerald-500/10", text: "text-emerald-700 dark:text-emerald-300", icon: ShieldCheck },
  cleaned: { panel: "border-emerald-500/40 bg-emerald-500/10", text: "text-emerald-700 dark:text-emerald-300", icon: CheckCircle2 },
};
const AMBER = "text-amber-700 dark:text-amber-300";
const EMERALD = "text-emerald-700 dark:text-emerald-300";
const RED = "text-red-700 dark:text-red-300";

export default function PhotoMetadataPage() {
  const { t, i18n } = useTranslation(["imagePrivacy", "common"]);
  const track = useTrackActivity();
  const history = useLocalHistory<ImageScanHistoryEntry>(IMAGE_HISTORY_KEY, isImageHistoryEntry);
  const [path, setPath] = useState<string | null>(null);
  const [report, setReport] = useState<ImageMetadata | null>(null);
  const [reportShown, setReportShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [cleaned, setCleaned] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [advanced, setAdvanced] = useState(false);
  const progress = useSimulatedProgress(busy, { intervalMs: 200, maxStep: 15 });

  async function pickAndScan() {
    setError(null);
    let chosen: string | string[] | null;
    try {
      chosen = await openFileDialog({ multiple: false, filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg"] }] });
    } catch (failure) {
      console.error(failure);
      setError(DIALOG_FAILED);
      return;
    }
    const picked = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!picked) return;

    setBusy(true);
    try {
      const answer = await invokeCommand("scan_image_metadata", { path: picked });
      setReport(answer);
      setPath(picked);
      setReportShown(true);
      setCleaned(false);
      setSuccess(null);
      progress.complete();
      history.add({
        id: historyId(),
        fileName: answer.fileName,
        date: historyDate(i18n.language),
        status: answer.hasExif ? "has_exif" : "clean",
      });
      await track("scan_image");
    } catch (failure) {
      console.error("Failed to scan image metadata", failure);
      setError(failureMessage(failure));
    } finally {
      setBusy(false);
    }
  }

  async function cleanPhoto() {
    if (!report || !report.hasExif) {
      setError(NOTHING_TO_STRIP);
      return;
    }
    if (!path) return;
    setBusy(true);
    setError(null);
    try {
      const { extension, defaultPath } = cleanedCopyProposal(report.fileName);
      const outputPath = await saveFileDialog({ filters: [{ name: "Image", extensions: [extension] }], defaultPath });
      if (outputPath) {
        await invokeCommand("strip_image_metadata", { path, outputPath });
        setCleaned(true);
        history.updateNewest((entry) => ({ ...entry, status: "cleaned" }));
        setSuccess(CLEANED);
      }
    } catch (failure) {
      console.error(failure);
      setError(failureMessage(failure));
    } finally {
      setBusy(false);
    }
  }

  function closeReport() {
    setReportShown(false);
    setPath(null);
    setReport(null);
    setCleaned(false);
    setSuccess(null);
    setError(null);
    progress.reset();
  }

  const errorBox = error && (
    <ErrorNotice title={t("oopsWentWrong")} message={error} action={{ label: t("common:tryAgain"), onClick: () => setError(null) }} />
  );

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 p-4 sm:p-6" data-testid="photo-metadata-page">
      <ToolPageHeader
        icon={<ImageIcon size={24} />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perScan")}
      />

      {reportShown && report ? (
        <PhotoReport
          report={report}
          busy={busy}
          cleaned={cleaned}
          success={success}
          errorBox={errorBox}
          advanced={advanced}
          onToggleAdvanced={() => setAdvanced((open) => !open)}
          onClean={() => void cleanPhoto()}
          onClose={closeReport}
        />
      ) : (
        <>
          <section
            className="flex flex-col items-center gap-4 rounded-[0.75rem] border-2 border-dashed bg-card p-8 text-center shadow-sm"
            data-testid="photo-pick-area"
          >
            {busy ? (
              <>
                <Loader2 size={40} className="animate-spin text-sky-500" aria-hidden />
                <p className="text-lg font-bold">{t("analyzingPhoto")}</p>
                <WaitingProgress caption={t("scanningMetadata")} value={progress.progress} />
              </>
            ) : (
              <>
                <span className="flex h-16 w-16 items-center justify-center rounded-full bg-sky-500/15 text-sky-600 dark:text-sky-300">
                  <FileImage size={32} aria-hidden />
                </span>
                <div>
                  <p className="text-lg font-bold">{t("readyToScan")}</p>
                  <p className="mx-auto max-w-md text-sm text-muted-foreground">{t("readyDesc")}</p>
                </div>
                <button
                  type="button"
                  onClick={() => void pickAndScan()}
                  data-testid="pick-photo"
                  className="flex items-center gap-2 rounded-lg bg-gradient-to-r from-sky-500 to-indigo-600 px-6 py-2.5 font-bold text-white shadow hover:opacity-90"
                >
                  <ImageIcon size={18} aria-hidden />
                  {t("pickPhoto")}
                </button>
                <p className="text-xs text-muted-foreground">{t("supports")}</p>
              </>
            )}
          </section>
          {errorBox}
          <PhotoHistory entries={history.entries} />
        </>
      )}
    </div>
  );
}

function PhotoHistory({ entries }: { entries: ImageScanHistoryEntry[] }) {
  const { t, i18n } = useTranslation("imagePrivacy");
  return (
    <section className="rounded-[0.75rem] border bg-card p-5 shadow-sm" data-testid="photo-history">
      <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-lg font-bold">
          <History size={18} aria-hidden />
          {t("recentScans")}
        </h2>
        <span className="text-sm text-muted-foreground">{t("photosTracked", { count: entries.length })}</span>
      </div>
      {entries.length === 0 ? (
        <div className="py-8 text-center">
          <p className="font-semibold">{t("noHistoryYet")}</p>
          <p className="text-sm text-muted-foreground">{t("photosWillAppear")}</p>
        </div>
      ) : (
        <ul className="flex flex-col gap-2">
          {entries.map((entry) => {
            const status = historyStatus(entry.status);
            const style = STYLE[status];
            const Icon = style.icon;
            return (
              <li
                key={entry.id}
                data-testid="history-row"
                data-status={status}
                className={cn("flex items-center gap-3 rounded-lg border p-3", style.panel)}
              >
                <Icon size={20} className={cn("shrink-0", style.text)} aria-hidden />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium" title={entry.fileName}>
                    <bdi>{entry.fileName}</bdi>
                  </span>
                  <span className="block text-xs text-muted-foreground">{shownHistoryDate(entry, i18n.language)}</span>
                </span>
                <span className={cn("shrink-0 text-sm font-bold", style.text)}>{t(historyWordKey(status))}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

interface PhotoReportProps {
  report: ImageMetadata;
  busy: boolean;
  cleaned: boolean;
  success: string | null;
  errorBox: React.ReactNode;
  advanced: boolean;
  onToggleAdvanced: () => void;
  onClean: () => void;
  onClose: () => void;
}

function PhotoReport({ report, busy, cleaned, success, errorBox, advanced, onToggleAdvanced, onClean, onClose }: PhotoReportProps) {
  const { t } = useTranslation(["imagePrivacy", "common"]);
  const status = statusStyle(report, cleaned);
  const style = STYLE[status];
  const StatusIcon = style.icon;
  const secrets = secretsCount(report);
  const risks = risksCount(report);
  const counterKey = statusCounterKey(report, cleaned);
  const na = (value: string) => (value === "" ? "N/A" : value);
  const mapUrl = safeMapUrl(report.gps.googleMapsUrl);
  const f = report.fileProperties;

  return (
    <div className="flex flex-col gap-5" data-testid="photo-report" data-status={status}>
      <section className={cn("rounded-[0.75rem] border p-5", style.panel)}>
        <div className="flex items-center gap-4">
          <StatusIcon size={40} className={cn("shrink-0", style.text)} aria-hidden />
          <div className="min-w-0">
            <p className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t("privacyReport")}</p>
            <h2 className={cn("font-display text-2xl font-extrabold", style.text)} data-testid="report-title">
              {t(STATUS_TITLE_KEYS[status])}
            </h2>
            <p className="truncate text-sm font-medium" title={report.fileName} data-testid="report-file-name">
              <bdi>{report.fileName}</bdi>
            </p>
          </div>
        </div>
        <dl className="mt-5 grid grid-cols-3 gap-3">
          <div className="min-w-0 rounded-lg bg-background/70 p-3 text-center">
            <dd className={cn("text-2xl font-bold", report.hasExif && !cleaned ? AMBER : EMERALD)} data-testid="counter-secrets">
              {secrets}
            </dd>
            <dt className="truncate text-xs text-muted-foreground">{t("secrets")}</dt>
          </div>
          <div className="min-w-0 rounded-lg bg-background/70 p-3 text-center">
            <dd className={cn("text-2xl font-bold", risks > 0 ? RED : EMERALD)} data-testid="counter-risks">
              {risks}
            </dd>
            <dt className="truncate text-xs text-muted-foreground">{t("risks")}</dt>
          </div>
          <div className="min-w-0 rounded-lg bg-background/70 p-3 text-center">
            <dd className={cn("truncate text-2xl font-bold", counterKey === "found" ? AMBER : EMERALD)} data-testid="counter-status">
              {t(counterKey)}
            </dd>
            <dt className="truncate text-xs text-muted-foreground">{t("clean")}</dt>
          </div>
        </dl>
        <div className="mt-4 flex items-center gap-3">
          {cleaned ? (
            <span
              className="flex flex-1 items-center justify-center gap-2 rounded-lg bg-emerald-500 px-4 py-2.5 font-bold text-white"
              data-testid="photo-cleaned"
            >
              <CheckCircle2 size={18} aria-hidden />
              {t("photoCleaned")}
            </span>
          ) : (
            <button
              type="button"
              onClick={onClean}
              disabled={busy || !report.hasExif}
              data-testid="clean-photo"
              className="flex flex-1 items-center justify-center gap-2 rounded-lg bg-gradient-to-r from-emerald-500 to-teal-600 px-4 py-2.5 font-bold text-white shadow hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
            >
              {busy ? <Loader2 size={18} className="animate-spin" aria-hidden /> : <Sparkles size={18} aria-hidden />}
              {busy ? t("cleaning") : t("cleanPhoto")}
            </button>
          )}
          <button
            type="button"
            onClick={onClose}
            aria-label={t("common:close")}
            title={t("common:close")}
            data-testid="close-report"
            className="flex h-11 w-11 shrink-0 items-center justify-center rounded-lg border bg-background/70 hover:bg-secondary"
          >
            <X size={18} />
          </button>
        </div>
      </section>

      {success && (
        <div
          role="status"
          className="flex gap-3 rounded-[0.75rem] border border-emerald-500/40 bg-emerald-500/10 p-4"
          data-testid="clean-success"
        >
          <CheckCircle2 size={20} className={cn("mt-0.5 shrink-0", EMERALD)} aria-hidden />
          <div>
            <p className={cn("font-bold", EMERALD)}>{t("success")}</p>
            <p className="text-sm">{success}</p>
          </div>
        </div>
      )}

      {errorBox}

      <div className="grid gap-5 md:grid-cols-3">
        <ReportCard icon={<FileImage size={16} />} title={t("fileInfo")} tone="sky" testId="card-file">
          <MetadataRow label={t("type")} value={f.fileType} />
          <MetadataRow label={t("format")} value={f.fileTypeExtension} />
          <MetadataRow label={t("size")} value={f.fileSizeDisplay} highlight />
        </ReportCard>
        <ReportCard icon={<Ruler size={16} />} title={t("photoShape")} tone="violet" testId="card-shape">
          <MetadataRow label={t("width")} value={f.imageWidth} />
          <MetadataRow label={t("height")} value={f.imageHeight} />
          <MetadataRow label={t("quality")} value={`${f.megapixels} MP`} highlight />
        </ReportCard>
        <ReportCard icon={<Clock size={16} />} title={t("systemTimes")} tone="sky" testId="card-times">
          <MetadataRow label={t("created")} value={report.datetime.created} />
          <MetadataRow label={t("modified")} value={report.datetime.modified} highlight />
        </ReportCard>
      </div>

      {report.hasExif && (
        <>
          <div className="grid gap-5 md:grid-cols-2">
            <ReportCard
              icon={<MapPin size={16} />}
              title={t("gpsLocation")}
              tone={cleaned ? "emerald" : "red"}
              badge={t("highRisk")}
              faded={cleaned}
              tip={cleaned ? undefined : { title: t("privacyTip"), text: t("privacyTipDesc") }}
              testId="card-gps"
            >
              <p className="py-1 font-semibold" data-testid="gps-location">
                {report.gps.location ? <bdi>{report.gps.location}</bdi> : t("locationFound")}
              </p>
              <p className="py-1 text-sm" dir="auto" data-testid="gps-latitude">
                {t("latitude")}: <span dir="ltr">{na(report.gps.latitude)}</span>
              </p>
              <p className="py-1 text-sm" dir="auto" data-testid="gps-longitude">
                {t("longitude")}: <span dir="ltr">{na(report.gps.longitude)}</span>
              </p>
              {mapUrl && !cleaned && (
                <button
                  type="button"
                  onClick={() => void openExternalUrl(mapUrl).catch((failure) => console.error(failure))}
                  data-testid="view-on-map"
                  className="mt-2 flex items-center gap-2 self-start rounded-lg bg-red-600 px-4 py-2 text-sm font-semibold text-white hover:bg-red-700"
                >
                  <MapPin size={16} aria-hidden />
                  {t("viewOnMap")}
                </button>
              )}
            </ReportCard>
            <ReportCard
              icon={<Camera size={16} />}
              title={t("cameraIdentity")}
              tone={cleaned ? "emerald" : "amber"}
              badge={t("mediumRisk")}
              faded={cleaned}
              tip={cleaned ? undefined : { title: t("didYouKnow"), text: t("didYouKnowDesc") }}
              testId="card-camera"
            >
              <MetadataRow label={t("brand")} value={na(report.camera.make)} />
              <MetadataRow label={t("model")} value={na(report.camera.model)} />
              <MetadataRow label={t("software")} value={na(report.camera.software)} />
            </ReportCard>
            <ReportCard
              icon={<Clock size={16} />}
              title={t("timeRecord")}
              tone="violet"
              faded={cleaned}
              tip={cleaned ? undefined : { title: t("timeTravel"), text: t("timeTravelDesc") }}
              testId="card-time"
            >
              <MetadataRow label={t("takenOn")} value={na(report.datetime.original)} />
              <MetadataRow label={t("digitized")} value={na(report.datetime.digitized)} />
            </ReportCard>
            <ReportCard
              icon={<SlidersHorizontal size={16} />}
              title={t("cameraSettings")}
              tone="sky"
              faded={cleaned}
              tip={cleaned ? undefined : { title: t("techTalk"), text: t("techTalkDesc") }}
              testId="card-settings"
            >
              <MetadataRow label={t("aperture")} value={na(report.settings.aperture)} />
              <MetadataRow label={t("iso")} value={na(report.settings.iso)} />
              <MetadataRow label={t("focalLength")} value={na(report.settings.focalLength)} />
            </ReportCard>
          </div>

          <button
            type="button"
            onClick={onToggleAdvanced}
            aria-expanded={advanced}
            data-testid="toggle-advanced"
            className="flex items-center justify-center gap-2 self-center rounded-lg border bg-card px-4 py-2 text-sm font-semibold hover:bg-secondary"
          >
            <ChevronDown size={16} className={cn("transition-transform", advanced && "rotate-180")} aria-hidden />
            {advanced ? t("common:showLess") : t("common:showMore")}
          </button>
          {advanced && (
            <ReportCard icon={<Wrench size={16} />} title={t("extraTechnical")} tone="violet" faded={cleaned} testId="card-extra">
              <MetadataRow label={t("flash")} value={na(report.settings.flash)} />
              <MetadataRow label={t("whiteBalance")} value={na(report.settings.whiteBalance)} />
              <MetadataRow label={t("orientation")} value={na(report.settings.orientation)} />
              <MetadataRow label={t("xResolution")} value={na(report.settings.xResolution)} />
              <MetadataRow label={t("yResolution")} value={na(report.settings.yResolution)} />
              <MetadataRow label={t("unit")} value={na(report.settings.resolutionUnit)} />
            </ReportCard>
          )}
        </>
      )}
    </div>
  );
}
