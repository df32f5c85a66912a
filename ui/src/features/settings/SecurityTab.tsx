import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { KeyRound, Timer } from "lucide-react";
import { Button } from "@/components/Button";
import { PasswordInput } from "@/components/PasswordInput";
import { cn } from "@/lib/cn";
import { setupMasterPassword, verifyMasterPassword } from "@/services/vault";
import { useMasterChangeRun } from "./masterChangeRun";
import { SettingsCard, StatusLine, Switch, type Status } from "./SettingsParts";

/** Whether the vault has a master password: unknown until read, or unreadable. */
export type VaultState = "checking" | "none" | "set" | "unknown";

interface SecurityTabProps {
  uid: string;
  vault: VaultState;
  onVaultSet: () => void;
  status: Status | null;
  onStatus: (status: Status | null) => void;
}

const LOCK_CHOICES = [
  { minutes: 5, label: "⚡ 5 min" },
  { minutes: 15, label: "🕐 15 min" },
  { minutes: 30, label: "🕑 30 min" },
  { minutes: 60, label: "🕒 1 hour" },
];

export function SecurityTab({ uid, vault, onVaultSet, status, onStatus }: SecurityTabProps) {
  const { t } = useTranslation(["settings", "common"]);
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const running = useMasterChangeRun((state) => (state.running?.uid === uid ? state.running : null));
  const unseen = useMasterChangeRun((state) => (state.unseen?.uid === uid ? state.unseen : null));
  const saving = busy || running !== null;
  const progress = running;
  const [autoLock, setAutoLock] = useState(true);
  const [lockMinutes, setLockMinutes] = useState(15);
  const hasMaster = vault === "set";
  // Without knowing whether a record exists, "Set Up" would overwrite one and orphan every entry.
  const usable = vault === "none" || vault === "set";

  const fail = (key: string) => onStatus({ key, success: false });

  // A change ended, here or while the user was on another page: its outcome is shown once, here.
  useEffect(() => {
    if (!unseen) return;
    const status = useMasterChangeRun.getState().take(uid);
    if (!status) return;
    onStatus(status);
    if (status.success) {
      setCurrent("");
      setNext("");
      setConfirm("");
    }
  }, [unseen, uid, onStatus]);

  async function submit() {
    if (!uid || !usable || saving) return;
    setBusy(true);
    try {
      await check();
    } finally {
      setBusy(false);
    }
  }

  async function check() {
    if (hasMaster) {
      if (!current) return fail("enterCurrentMaster");
      try {
        if (!(await verifyMasterPassword(uid, current))) return fail("currentMasterIncorrect");
      } catch {
        return fail("errorVerifying");
      }
    }
    if (next.length < 4) return fail("mustBe4Chars");
    if (next !== confirm) return fail("passwordsNoMatch");

    onStatus(null);
    if (hasMaster) {
      // Every entry is carried over to the new password before the record changes; the outcome comes back above.
      if (!useMasterChangeRun.getState().start(uid, current, next)) fail("failedUpdate");
      return;
    }
    try {
      if (!(await setupMasterPassword(uid, next))) return fail("failedSet");
    } catch (error) {
      console.error("Failed to set master password:", error);
      return fail("failedSet");
    }
    onStatus({ key: "masterSet", success: true });
    onVaultSet();
    setCurrent("");
    setNext("");
    setConfirm("");
  }

  const disabled = saving || !usable || !next || !confirm || (hasMaster && !current);

  return (
    <div className="flex flex-col gap-4">
      <SettingsCard
        title={t("vaultPassword")}
        description={hasMaster ? t("vaultLockedSafe") : t("setUpVault")}
        icon={<KeyRound size={20} aria-hidden />}
      >
        <div className="flex flex-col gap-4" data-testid="vault-password-card">
          {hasMaster && (
            <PasswordInput
              name="currentVaultPassword"
              label={t("currentVaultPassword")}
              placeholder={t("enterCurrentPassword")}
              autoComplete="current-password"
              value={current}
              onChange={(event) => setCurrent(event.target.value)}
            />
          )}
          <PasswordInput
            name="newVaultPassword"
            label={t("newVaultPassword")}
            placeholder={t("pickStrongNew")}
            autoComplete="new-password"
            value={next}
            onChange={(event) => setNext(event.target.value)}
          />
          <PasswordInput
            name="confirmVaultPassword"
            label={t("confirmNewPassword")}
            placeholder={t("typeAgainConfirm")}
            autoComplete="new-password"
            value={confirm}
            onChange={(event) => setConfirm(event.target.value)}
          />
          {progress && progress.total > 0 && (
            <div role="status" className="flex flex-col gap-1 text-xs text-muted-foreground" data-testid="reencrypt-progress">
              <span>{t("reencrypting", { done: progress.done, total: progress.total })}</span>
              <span className="h-1.5 overflow-hidden rounded-full bg-muted">
                <span className="block h-full bg-primary" style={{ width: `${(progress.done / progress.total) * 100}%` }} />
              </span>
            </div>
          )}
          <StatusLine status={status} />
          <Button onClick={() => void submit()} loading={saving} disabled={disabled} className="w-full sm:w-auto">
            {saving ? "Saving..." : hasMaster ? t("updateVaultPassword") : t("setUpVaultPassword")}
          </Button>
        </div>
      </SettingsCard>
      <SettingsCard title={t("autoLockTimer")} description={t("lockVaultAway")} icon={<Timer size={20} aria-hidden />}>
        <div className="flex flex-col gap-3">
          <Switch name="autoLock" label={t("autoLockVault")} description={t("autoLockDesc")} checked={autoLock} onChange={setAutoLock} />
          {autoLock && (
            <div>
              <p className="mb-2 text-sm font-medium text-foreground">{t("lockAfterHowLong")}</p>
              <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
                {LOCK_CHOICES.map((choice) => (
                  <button
                    key={choice.minutes}
                    type="button"
                    aria-pressed={lockMinutes === choice.minutes}
                    onClick={() => setLockMinutes(choice.minutes)}
                    className={cn(
                      "rounded-xl border px-3 py-2 text-sm font-medium whitespace-nowrap",
                      lockMinutes === choice.minutes
                        ? "border-primary bg-primary/15 text-primary"
                        : "border-border text-foreground hover:bg-secondary",
                    )}
                    dir="ltr"
                  >
                    {choice.label}
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>
      </SettingsCard>
    </div>
  );
}
