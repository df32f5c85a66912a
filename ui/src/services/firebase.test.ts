import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { User } from "firebase/auth";

const lib = vi.hoisted(() => ({
  initializeApp: vi.fn((config: unknown) => ({ config })),
  initializeAuth: vi.fn(() => ({ name: "auth" })),
  connectAuthEmulator: vi.fn(),
  onAuthStateChanged: vi.fn(),
  setPersistence: vi.fn(),
  signOut: vi.fn(),
  initializeFirestore: vi.fn(() => ({ name: "db" })),
  connectFirestoreEmulator: vi.fn(),
  getAnalytics: vi.fn(),
}));
vi.mock("firebase/app", () => ({ initializeApp: lib.initializeApp }));
vi.mock("firebase/auth", () => ({
  initializeAuth: lib.initializeAuth,
  connectAuthEmulator: lib.connectAuthEmulator,
  onAuthStateChanged: lib.onAuthStateChanged,
  setPersistence: lib.setPersistence,
  signOut: lib.signOut,
  indexedDBLocalPersistence: "indexedDB",
  browserLocalPersistence: "local",
  browserSessionPersistence: "session",
}));
vi.mock("firebase/firestore/lite", () => ({
  initializeFirestore: lib.initializeFirestore,
  connectFirestoreEmulator: lib.connectFirestoreEmulator,
}));
vi.mock("firebase/analytics", () => ({ getAnalytics: lib.getAnalytics, isSupported: async () => true }));

const web = { apiKey: "local-zelt-key", projectId: "zelt-local", appId: "1:0:web:0", measurementId: "G-1" };

async function load(hosted: Record<string, unknown>) {
  vi.resetModules();
  window.__ZELT_CONFIG__ = { hosted: { web, restHost: "", ...hosted } as never };
  const firebase = await import("./firebase");
  firebase.initHosted();
  const { hostedDb } = await import("./hostedDb");
  return { firebase, hostedDb };
}

beforeEach(() => {
  for (const fn of Object.values(lib)) fn.mockClear();
});
afterEach(() => {
  delete window.__ZELT_CONFIG__;
});

describe("hosted set-up", () => {
  it("does nothing at import", async () => {
    vi.resetModules();
    window.__ZELT_CONFIG__ = { hosted: { web, restHost: "", mode: "local", emulatorHost: "http://127.0.0.1:1" } as never };
    await import("./firebase");
    await import("./hostedDb");
    expect(lib.initializeApp).not.toHaveBeenCalled();
    expect(lib.initializeFirestore).not.toHaveBeenCalled();
    expect(lib.onAuthStateChanged).not.toHaveBeenCalled();
  });

  it("points accounts and documents at the local service, with no analytics", async () => {
    const { hostedDb } = await load({ mode: "local", emulatorHost: "http://127.0.0.1:43121" });
    // The document handle is made when first asked for, then kept.
    expect(lib.initializeFirestore).not.toHaveBeenCalled();
    expect(hostedDb()).toBe(hostedDb());
    expect(lib.initializeFirestore).toHaveBeenCalledTimes(1);
    expect(lib.initializeAuth).toHaveBeenCalledWith(expect.anything(), { persistence: ["indexedDB", "local", "session"] });
    expect(lib.connectAuthEmulator).toHaveBeenCalledWith(expect.anything(), "http://127.0.0.1:43121", { disableWarnings: true });
    expect(lib.connectFirestoreEmulator).toHaveBeenCalledWith(expect.anything(), "127.0.0.1", 43121);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(lib.getAnalytics).not.toHaveBeenCalled();
  });

  it("starts analytics for a remote project and connects no emulator", async () => {
    const { hostedDb } = await load({ mode: "remote", restHost: "firestore.googleapis.com" });
    hostedDb();
    await vi.waitFor(() => expect(lib.getAnalytics).toHaveBeenCalledTimes(1));
    expect(lib.connectAuthEmulator).not.toHaveBeenCalled();
    expect(lib.connectFirestoreEmulator).not.toHaveBeenCalled();
  });

  it("switches persistence by the remember-me choice", async () => {
    const { firebase } = await load({ mode: "local", emulatorHost: "http://127.0.0.1:1" });
    await firebase.setRememberMe(true);
    await firebase.setRememberMe(false);
    expect(lib.setPersistence.mock.calls.map((call) => call[1])).toEqual(["local", "session"]);
  });

  it("hands every account event to the subscriber", async () => {
    const { firebase } = await load({ mode: "local", emulatorHost: "http://127.0.0.1:1" });
    const seen: (User | null)[] = [];
    firebase.subscribeAccount((user) => seen.push(user));
    const emit = lib.onAuthStateChanged.mock.calls[0][1] as (user: User | null) => void;
    emit({ uid: "ada" } as User);
    emit(null);
    expect(seen).toEqual([{ uid: "ada" }, null]);
  });

  it("signs out: forgets remember-me, then leaves the account", async () => {
    await load({ mode: "local", emulatorHost: "http://127.0.0.1:1" });
    const { signOutUser } = await import("./accounts");
    localStorage.setItem("zelt-remember-me", "true");
    lib.signOut.mockImplementation(async () => {
      expect(localStorage.getItem("zelt-remember-me")).toBeNull();
    });
    await signOutUser();
    expect(lib.signOut).toHaveBeenCalledTimes(1);
  });
});
