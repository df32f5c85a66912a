import { useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { Camera, ImagePlus, User as UserIcon, X } from "lucide-react";
import { Input } from "@/components/Input";
import { UserAvatar } from "@/components/UserAvatar";
import { cn } from "@/lib/cn";
import { saveAvatar } from "@/services/avatar";
import { PRESET_AVATARS, avatarFileProblem, readAsDataUrl } from "./avatarFiles";
import { SettingsCard, StatusLine, type Status } from "./SettingsParts";

interface ProfileTabProps {
  uid: string;
  shownName: string;
  email: string;
  picture: string | null;
  onPicture: (dataUrl: string) => void;
  editedName: string;
  onEditName: (name: string) => void;
  status: Status | null;
  onStatus: (status: Status | null) => void;
}

export function ProfileTab({ uid, shownName, email, picture, onPicture, editedName, onEditName, status, onStatus }: ProfileTabProps) {
  const { t } = useTranslation(["settings", "common"]);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  /** Stores the picture; storage refusing it (full) is a failure, not "Avatar updated!". */
  function keep(dataUrl: string): boolean {
    if (!saveAvatar(uid, "photo", dataUrl)) {
      onStatus({ key: "failedUpdateAvatar", success: false });
      return false;
    }
    onPicture(dataUrl);
    onStatus({ key: "avatarUpdated", success: true });
    return true;
  }

  async function upload(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    event.target.value = ""; // the same file can be chosen again
    if (!file) return;
    const problem = avatarFileProblem(file);
    if (problem) {
      onStatus({ key: problem, success: false });
      return;
    }
    setBusy(true);
    onStatus(null);
    try {
      keep(await readAsDataUrl(file));
    } catch {
      onStatus({ key: "failedProcessImage", success: false });
    } finally {
      setBusy(false);
    }
  }

  async function choosePreset(src: string) {
    setBusy(true);
    onStatus(null);
    let blob: Blob;
    try {
      const response = await fetch(src);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      blob = await response.blob();
    } catch (error) {
      console.error("Failed to update avatar:", error);
      onStatus({ key: "failedUpdateAvatar", success: false });
      setBusy(false);
      return;
    }
    try {
      if (keep(await readAsDataUrl(blob))) setPickerOpen(false);
    } catch {
      onStatus({ text: "Failed to process avatar", success: false });
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="flex flex-col gap-4">
      <SettingsCard title={t("myProfile")} description={t("howOthersSeeYou")} icon={<UserIcon size={20} aria-hidden />}>
        <div className="flex flex-wrap items-center gap-4">
          <div className="group relative size-20 shrink-0">
            <UserAvatar name={shownName} picture={picture} tier="Bronze" className="size-20 text-3xl" />
            <button
              type="button"
              aria-label={t("changeAvatar")}
              onClick={() => setPickerOpen((open) => !open)}
              className="absolute -end-1 -bottom-1 flex size-8 items-center justify-center rounded-full bg-primary text-primary-foreground opacity-0 shadow transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
              data-testid="avatar-camera"
            >
              <Camera size={16} aria-hidden />
            </button>
          </div>
          <div className="min-w-0 flex-1">
            <p className="truncate font-display text-xl font-bold text-foreground" data-testid="profile-name">
              {shownName}
            </p>
            <p className="truncate text-sm text-muted-foreground" dir="ltr">
              {email}
            </p>
            <p className="mt-1 text-xs font-semibold text-green-600 dark:text-green-400">{t("accountActive")}</p>
          </div>
        </div>
        {/* Beside the picture and above the picker, where the user looks after choosing one. */}
        {status && (
          <div className="mt-4">
            <StatusLine status={status} />
          </div>
        )}
        {pickerOpen && (
          <div className="mt-4 rounded-xl border border-border p-4" data-testid="avatar-picker">
            <div className="flex items-center justify-between gap-2">
              <h3 className="font-semibold text-foreground">{t("pickAvatar")}</h3>
              <button
                type="button"
                aria-label={t("closePicker")}
                onClick={() => setPickerOpen(false)}
                className="flex size-8 items-center justify-center rounded-lg text-muted-foreground hover:bg-secondary"
              >
                <X size={16} aria-hidden />
              </button>
            </div>
            <button
              type="button"
              onClick={() => chooser.current?.click()}
              disabled={busy}
              className={cn(
                "mt-3 flex w-full items-center gap-3 rounded-xl border-2 border-dashed border-primary/40 p-3 text-start hover:bg-primary/5",
                busy && "opacity-50",
              )}
            >
              <ImagePlus size={22} aria-hidden className="shrink-0 text-primary" />
              <span className="min-w-0">
                <span className="block font-medium text-foreground">{t("uploadPhoto")}</span>
                <span className="block text-xs text-muted-foreground">{t("pngJpg2mb")}</span>
              </span>
            </button>
            <input ref={chooser} type="file" accept="image/*" className="hidden" onChange={upload} data-testid="avatar-file" />
            <p className="mt-4 mb-2 text-sm text-muted-foreground">{t("orPresetAvatar")}</p>
            <div className="grid grid-cols-4 gap-2 sm:grid-cols-6">
              {PRESET_AVATARS.map((preset) => (
                <button
                  key={preset.src}
                  type="button"
                  disabled={busy}
                  onClick={() => void choosePreset(preset.src)}
                  className="aspect-square overflow-hidden rounded-xl border-2 border-transparent hover:border-primary disabled:opacity-50"
                  data-testid="avatar-preset"
                >
                  <img src={preset.src} alt={t("presetLabel", { number: preset.number })} className="size-full object-cover" />
                </button>
              ))}
            </div>
          </div>
        )}
      </SettingsCard>
      <section className="rounded-2xl border border-border bg-card p-5 shadow-sm">
        <div className="flex flex-col gap-4">
          <Input
            name="displayName"
            label={t("yourName")}
            placeholder={t("enterName")}
            value={editedName}
            onChange={(event) => onEditName(event.target.value)}
          />
          <div>
            <Input name="email" label={t("emailAddress")} value={email} readOnly dir="ltr" />
            <p className="mt-1 text-xs text-muted-foreground">{t("emailCantChange")}</p>
          </div>
        </div>
      </section>
    </div>
  );
}
