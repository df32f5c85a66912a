// The real client library against the embedded local service: registration's REST
// write, the progress documents and the rules that keep users apart. Runs when the
// service is built (ZELT_LOCAL_CLOUD_BIN, or build/bin/zelt-local-cloud).
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { signOut } from "firebase/auth";
import { doc, getDoc } from "firebase/firestore/lite";
import { localServiceAvailable, useLocalService } from "./testing/localService";

describe.skipIf(!localServiceAvailable)("against the local service", () => {
  useLocalService();

  it("registers, writes the profile through REST, and keeps progress per user", async () => {
    const { hostedAuth } = await import("./firebase");
    const { hostedDb } = await import("./hostedDb");
    const { createAccount } = await import("./accounts");
    const { firestoreSetDoc, SERVER_TIMESTAMP } = await import("./firestoreRest");
    const { awardXp, getOrCreateProgress } = await import("./progress");
    const { completeDailyTask } = await import("./dailyTasks");
    const { addActivity, listActivities } = await import("./activities");

    const ada = await createAccount(`ada-${Date.now()}@example.com`, "abcdefghijkl");
    await firestoreSetDoc("users", ada.uid, {
      uid: ada.uid,
      email: ada.email,
      displayName: "",
      createdAt: SERVER_TIMESTAMP,
      role: "user",
    });
    const profile = await getDoc(doc(hostedDb(), "users", ada.uid));
    expect(profile.data()).toMatchObject({ uid: ada.uid, role: "user", displayName: "" });

    await Promise.all([awardXp(ada.uid, 10), awardXp(ada.uid, 15)]);
    expect(await getOrCreateProgress(ada.uid)).toMatchObject({ xp: 25, level: 1, totalScore: 25, streakDays: 0 });

    await completeDailyTask(ada.uid, "scan");
    const day = await completeDailyTask(ada.uid, "generate_password");
    expect(day.totalScore).toBe(25);

    await addActivity(ada.uid, "scan_link", { url: "https://example.com" });
    await addActivity(ada.uid, "chat_ai", { message: "hi" });
    expect((await listActivities(ada.uid)).map((entry) => entry.type)).toEqual(["chat_ai", "scan_link"]);

    // Another account can neither read nor write under Ada's documents.
    await signOut(hostedAuth());
    const eve = await createAccount(`eve-${Date.now()}@example.com`, "abcdefghijkl");
    await expect(getOrCreateProgress(ada.uid)).rejects.toThrow();
    await expect(firestoreSetDoc("users", ada.uid, { role: "admin" })).rejects.toThrow(/^Firestore SET failed \(403\)/);
    expect((await getOrCreateProgress(eve.uid)).xp).toBe(0);
  });
});
