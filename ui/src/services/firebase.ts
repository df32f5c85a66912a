// Hosted accounts: the application, analytics (remote projects only) and the
// account handle (the document handle: ./hostedDb). Nothing runs at import; the
// boot step brings the service up and subscribes to account events.
import { initializeApp, type FirebaseApp } from "firebase/app";
import {
  browserLocalPersistence,
  browserSessionPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  onAuthStateChanged,
  setPersistence,
  type Auth,
  type User,
} from "firebase/auth";
import { getConfig, isHostedConfigured } from "./config";

interface Hosted {
  app: FirebaseApp;
  auth: Auth;
}

let hosted: Hosted | null = null;

export function emulatorAddress(url: string): { host: string; port: number } {
  const parsed = new URL(url);
  return { host: parsed.hostname, port: Number(parsed.port) };
}

function startAnalytics(app: FirebaseApp, measurementId: string): void {
  if (!measurementId) return;
  // Loaded on demand so a local installation never fetches the tag script.
  void import("firebase/analytics")
    .then(async ({ getAnalytics, isSupported }) => {
      if (await isSupported()) getAnalytics(app);
    })
    .catch((error: unknown) => console.error("Analytics did not start:", error));
}

/** Brings the hosted service up once; later calls answer the same handles. */
export function initHosted(): Hosted {
  if (hosted) return hosted;
  const config = getConfig();
  if (!isHostedConfigured(config)) throw new Error("Hosted service is not configured");
  const { web, mode, emulatorHost } = config.hosted;

  const app = initializeApp(web);
  if (mode === "remote") startAnalytics(app, web.measurementId);

  // initializeAuth rather than getAuth: getAuth installs the popup resolver, which
  // loads a remote script at start-up and holds the first account event until it arrives.
  // Session persistence is listed so a sign-in without remember-me outlives a
  // reload of the page: only closing the application ends it.
  const auth = initializeAuth(app, {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
  });

  if (mode === "local") {
    if (!emulatorHost) throw new Error("Local hosted mode needs an emulator host");
    connectAuthEmulator(auth, emulatorHost, { disableWarnings: true });
  }

  hosted = { app, auth };
  return hosted;
}

export function hostedAuth(): Auth {
  return initHosted().auth;
}

/** Local persistence survives a restart; session persistence ends with the window. */
export async function setRememberMe(remember: boolean): Promise<void> {
  await setPersistence(hostedAuth(), remember ? browserLocalPersistence : browserSessionPersistence);
}

/** Calls `onAccount` with every account event; answers the unsubscribe. */
export function subscribeAccount(onAccount: (user: User | null) => void): () => void {
  return onAuthStateChanged(hostedAuth(), onAccount);
}
