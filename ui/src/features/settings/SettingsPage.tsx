import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Save } from "lucide-react";
import { Button } from "@/components/Button";
import { useAvatar } from "@/hooks/useAvatar";
import { cn } from "@/lib/cn";
import { displayNameOf } from "@/lib/displayName";
import { hasVaultConfig } from "@/services/vault";
import { useAuthStore } from "@/stores/authStore";
import { renameAccount } from "@/stores/session";
import { PreferencesTab } from "./PreferencesTab";
import { ProfileTab } from "./ProfileTab";
import { useMasterChangeRun } from "./masterChangeRun";
import { SecurityTab, type VaultState } from "./SecurityTab";
import type { Status } from "./SettingsParts";

type Tab = "account" | "security" | "notifications";

const TABS: readonly { id: Tab; emoji: string; label: string }[] = [
  { id: "account", emoji: "👤", label: "tabProfile" },
  { id: "security", emoji: "🔒", label: "tabSecurity" },
  { id: "notifications", emoji: "🔔", label: "tabPreferences" },
];

export default function SettingsPage() {
  const { t } = useTranslation(["settings", "common"]);
  const user = useAuthStore((state) => state.user);
  useAuthStore((state) => state.profileRevision);
  const uid = user?.uid ?? "";
  const storedPicture = useAvatar(uid || undefined);
  const [picture, setPicture] = useState<string | null>(null);
  // A change of the master password still running, or ended unseen, is what the user comes back for.
  const [tab, setTab] = useState<Tab>(() => {
    const { running, unseen } = useMasterChangeRun.getState();
    return running?.uid === uid || unseen?.uid === uid ? "security" : "account";
  });
  const [editedName, setEditedName] = useState(() => displayNameOf(user, ""));
  const [vault, setVault] = useState<VaultState>("checking");
  const [status, setStatus] = useState<Status | null>(null);
  const [saved, setSaved] = useState(false);
  const [savingName, setSavingName] = useState(false);

  useEffect(() => setPicture(storedPicture), [storedPicture]);

  useEffect(() => {
    if (!uid) return;
    let current = true;
    setEditedName(displayNameOf(user, ""));
    hasVaultConfig(uid).then(
      (exists) => current && setVault(exists ? "set" : "none"),
      (error: unknown) => {
        // Not "no master password": offering Set Up now could overwrite the record.
        console.error("Failed to check the vault:", error);
        if (!current) return;
        setVault("unknown");
        setStatus({ key: "vaultCheckFailed", success: false });
      },
    );
    return () => {
      current = false;
    };
    // Once per account: the edited name is the user's to change afterwards.
  }, [uid]);

  useEffect(() => {
    if (!saved) return;
    const timer = window.setTimeout(() => setSaved(false), 3000);
    return () => window.clearTimeout(timer);
  }, [saved]);

  async function saveChanges() {
    if (!user) return;
    setSavingName(true);
    try {
      if (editedName !== (user.displayName ?? "")) await renameAccount(editedName);
      setSaved(true);
    } catch (error) {
      console.error("Failed to save:", error);
      setStatus({ key: "failedSave", success: false });
    } finally {
      setSavingName(false);
    }
  }

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-5 p-4 md:p-6" data-testid="settings-page">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h1 className="font-display text-3xl font-bold text-foreground">{t("title")}</h1>
          <p className="text-sm text-muted-foreground">{t("subtitle")}</p>
        </div>
        <div className="rounded-xl bg-gradient-to-br from-[#4d00ff] to-[#ff0a54] px-4 py-2 text-white">
          <p className="text-xs font-semibold tracking-wide uppercase opacity-90">{t("yourSpace")}</p>
          <p className="text-sm font-bold">{t("makeItYours")}</p>
        </div>
      </header>

      <div role="tablist" className="flex flex-wrap gap-2 rounded-2xl bg-muted/60 p-1.5">
        {TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            onClick={() => setTab(entry.id)}
            className={cn(
              "flex min-w-0 flex-1 items-center justify-center gap-2 rounded-xl px-3 py-2 text-sm font-semibold whitespace-nowrap",
              tab === entry.id ? "bg-card text-foreground shadow-sm" : "text-muted-foreground hover:text-foreground",
            )}
          >
            <span aria-hidden>{entry.emoji}</span>
            {t(entry.label)}
          </button>
        ))}
      </div>

      <div role="tabpanel">
        {tab === "account" && (
          <ProfileTab
            uid={uid}
            shownName={displayNameOf(user)}
            email={user?.email ?? ""}
            picture={picture}
            onPicture={setPicture}
            editedName={editedName}
            onEditName={setEditedName}
            status={status}
            onStatus={setStatus}
          />
        )}
        {tab === "security" && (
          <SecurityTab uid={uid} vault={vault} onVaultSet={() => setVault("set")} status={status} onStatus={setStatus} />
        )}
        {tab === "notifications" && <PreferencesTab />}
      </div>

      <div className="flex justify-end">
        <Button onClick={() => void saveChanges()} loading={savingName} icon={saved ? <Check size={16} /> : <Save size={16} />}>
          {saved ? t("saved") : t("saveChanges")}
        </Button>
      </div>
    </div>
  );
}
