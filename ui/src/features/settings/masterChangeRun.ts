// The change of the master password outlives the settings page that started
// it: it runs here, one at a time per window, and its outcome waits until the
// settings page has shown it.
import { create } from "zustand";
import { MasterPasswordChangeRefused, UnreadableVaultEntry, changeMasterPassword, type ChangeRefusal } from "@/services/vaultChange";
import { useAuthStore } from "@/stores/authStore";
import type { Status } from "./SettingsParts";

const REFUSAL_STATUS: Record<ChangeRefusal, string> = {
  current_incorrect: "currentMasterIncorrect",
  changed_meanwhile: "changedMeanwhile",
  taken_over: "changeTakenOver",
  kept_changing: "vaultKeptChanging",
};

/** The status line a finished or failed change leaves. */
export function statusOfChange(outcome: { leftAsTheyWere: number } | { error: unknown }): Status {
  if ("leftAsTheyWere" in outcome) {
    return outcome.leftAsTheyWere === 0
      ? { key: "masterUpdated", success: true }
      : { key: "masterUpdatedSomeLeft", values: { count: outcome.leftAsTheyWere }, success: false };
  }
  const { error } = outcome;
  if (error instanceof UnreadableVaultEntry) {
    return { key: "entryUnreadable", values: { name: error.entryName, reason: error.reason }, success: false };
  }
  if (error instanceof MasterPasswordChangeRefused) return { key: REFUSAL_STATUS[error.reason], success: false };
  return { key: "failedUpdate", success: false };
}

interface ChangeRunState {
  /** the change under way in this window, with its progress */
  running: { uid: string; done: number; total: number } | null;
  /** the outcome of the last change, until the settings page has shown it */
  unseen: { uid: string; status: Status } | null;
  /** false when a change already runs in this window */
  start: (uid: string, current: string, next: string) => boolean;
  /** the unseen outcome for `uid`, which is then no longer kept */
  take: (uid: string) => Status | null;
}

export const useMasterChangeRun = create<ChangeRunState>()((set, get) => ({
  running: null,
  unseen: null,
  start(uid, current, next) {
    if (get().running) return false;
    set({ running: { uid, done: 0, total: 0 }, unseen: null });
    // An unlocked vault takes the new password as soon as the record does, so its next save is made under it.
    const holdNew = () => {
      const auth = useAuthStore.getState();
      if (auth.masterPassword !== null && auth.user?.uid === uid) auth.setMasterPassword(next);
    };
    const progress = (done: number, total: number) => set({ running: { uid, done, total } });
    void changeMasterPassword(uid, current, next, progress, holdNew).then(
      (result) => {
        holdNew();
        set({ running: null, unseen: { uid, status: statusOfChange(result) } });
      },
      (error: unknown) => {
        console.error("Failed to update master password:", error);
        set({ running: null, unseen: { uid, status: statusOfChange({ error }) } });
      },
    );
    return true;
  },
  take(uid) {
    const { unseen } = get();
    if (!unseen || unseen.uid !== uid) return null;
    set({ unseen: null });
    return unseen.status;
  },
}));
