// Account operations of the three signed-out pages and the dashboard's Log Out.
import {
  createUserWithEmailAndPassword,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  updateProfile,
  type User,
} from "firebase/auth";
import { hostedAuth, setRememberMe } from "./firebase";
import { useAuthStore } from "../stores/authStore";

export const REMEMBER_ME_KEY = "zelt-remember-me";

function storeRememberMe(remember: boolean): void {
  try {
    localStorage.setItem(REMEMBER_ME_KEY, remember ? "true" : "false");
  } catch {
    // storage unavailable: the choice still applies through the persistence
  }
}

/** The persistence is chosen and recorded before the credentials are checked. */
export async function signIn(email: string, password: string, remember: boolean): Promise<User> {
  await setRememberMe(remember);
  storeRememberMe(remember);
  const credential = await signInWithEmailAndPassword(hostedAuth(), email, password);
  return credential.user;
}

export async function createAccount(email: string, password: string): Promise<User> {
  const credential = await createUserWithEmailAndPassword(hostedAuth(), email, password);
  return credential.user;
}

export async function setDisplayName(user: User, displayName: string): Promise<void> {
  await updateProfile(user, { displayName });
}

export async function sendPasswordReset(email: string): Promise<void> {
  await sendPasswordResetEmail(hostedAuth(), email);
}

export async function signOutUser(): Promise<void> {
  try {
    localStorage.removeItem(REMEMBER_ME_KEY);
  } catch {
    // nothing stored to remove
  }
  useAuthStore.getState().setMasterPassword(null);
  await signOut(hostedAuth());
}

/** The `code` of a hosted-service failure ("auth/..."), when it has one. */
export function errorCode(error: unknown): string | undefined {
  if (typeof error === "object" && error !== null && "code" in error) {
    const code = (error as { code: unknown }).code;
    if (typeof code === "string") return code;
  }
  return undefined;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "";
}
