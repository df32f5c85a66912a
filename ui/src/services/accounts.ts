// Account operations of the three signed-out pages, the settings page and Log Out.
import {
  createUserWithEmailAndPassword,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  updateProfile,
  type User,
} from "firebase/auth";
import { hostedAuth, setRememberMe } from "./firebase";
import { firestoreSetDoc, SERVER_TIMESTAMP } from "./firestoreRest";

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

export interface SignUpOutcome {
  user: User;
  /** false when the profile document could not be written; the account exists all the same */
  profileWritten: boolean;
  profileError?: unknown;
}

/**
 * Creates the account, names it and writes its profile document. Only a failed
 * account creation rejects: a missing display name or profile is reported and
 * the new account is kept, since the user is signed in by then.
 */
export async function signUp(email: string, password: string, displayName: string): Promise<SignUpOutcome> {
  const user = await createAccount(email, password);
  try {
    await setDisplayName(user, displayName);
  } catch (failure) {
    console.error("Setting the display name failed:", failure);
  }
  try {
    await firestoreSetDoc("users", user.uid, {
      uid: user.uid,
      email,
      displayName,
      createdAt: SERVER_TIMESTAMP,
      role: "user",
    });
  } catch (failure) {
    return { user, profileWritten: false, profileError: failure };
  }
  return { user, profileWritten: true };
}

/** The mail is written in `language`: the client library names it to the service. */
export async function sendPasswordReset(email: string, language: string): Promise<void> {
  const auth = hostedAuth();
  auth.languageCode = language;
  await sendPasswordResetEmail(auth, email);
}

export async function signOutUser(): Promise<void> {
  try {
    localStorage.removeItem(REMEMBER_ME_KEY);
  } catch {
    // nothing stored to remove
  }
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
