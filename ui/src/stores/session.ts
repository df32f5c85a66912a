import type { User } from "firebase/auth";
import { setDisplayName, signOutUser } from "../services/accounts";
import { resetAccountState } from "./accountScoped";
import { useAuthStore } from "./authStore";

/**
 * One account event: sets the user and ends the start-up wait. When the account
 * changes, everything held for the previous one goes first, so the next
 * account never sees its XP, quests, activities or unlocked vault.
 */
export function applyAccountEvent(user: User | null): void {
  const auth = useAuthStore.getState();
  if (auth.user?.uid !== user?.uid) {
    auth.setMasterPassword(null);
    resetAccountState();
  }
  auth.setUser(user);
  auth.setLoading(false);
}

/** Log Out: the vault is locked before the account is left. */
export async function logOut(): Promise<void> {
  useAuthStore.getState().setMasterPassword(null);
  await signOutUser();
}

/**
 * Renames the signed-in account. The account object changes in place, so the
 * store announces it: the layout and the home page greet with the new name at once.
 */
export async function renameAccount(displayName: string): Promise<void> {
  const { user } = useAuthStore.getState();
  if (!user) return;
  await setDisplayName(user, displayName);
  useAuthStore.getState().profileChanged();
}
