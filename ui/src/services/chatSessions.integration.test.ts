// Chat sessions through the real client library against the embedded local
// service: ordering, the update that needs its session, and a deletion larger
// than one write batch. Runs when the service is built.
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { collection, doc, getDocs, serverTimestamp, writeBatch } from "firebase/firestore/lite";
import { addChatMessage, createChatSession, deleteChatSession, deletionBatches, listChatMessages, listChatSessions } from "./chatSessions";
import { localServiceAvailable, useLocalService } from "./testing/localService";

describe("chat session identifiers", () => {
  it.each([
    ["create", () => createChatSession("", "t"), "User ID is required to create a chat session"],
    ["list", () => listChatSessions(""), "User ID is required to fetch chat sessions"],
    ["messages", () => listChatMessages("u", ""), "User ID and Session ID are required to fetch messages"],
    ["add", () => addChatMessage("", "s", "user", "x"), "User ID and Session ID are required to add a message"],
    ["delete", () => deleteChatSession("u", ""), "User ID and Session ID are required to delete a session"],
  ])("%s refuses an empty id", async (_name, call, text) => {
    await expect(call()).rejects.toThrow(new Error(text));
  });

  it("puts the session in the last batch and never exceeds the limit", () => {
    expect(deletionBatches([1, 2, 3, 4], 0, 2)).toEqual([[1, 2], [3, 4], [0]]);
    expect(deletionBatches([1, 2, 3], 0, 2)).toEqual([
      [1, 2],
      [3, 0],
    ]);
    expect(deletionBatches([], 0)).toEqual([[0]]);
    expect(
      deletionBatches(
        Array.from({ length: 499 }, (_, i) => i + 1),
        0,
      ),
    ).toHaveLength(1);
  });
});

describe.skipIf(!localServiceAvailable)("chat sessions against the local service", () => {
  useLocalService();

  it("lists sessions by their last message and messages in order; deletes past one batch", async () => {
    const { createAccount } = await import("./accounts");
    const { hostedDb } = await import("./hostedDb");
    const { uid } = await createAccount(`chat-${Date.now()}@example.com`, "abcdefghijkl");

    const first = await createChatSession(uid, "First");
    const second = await createChatSession(uid, "Second");
    await addChatMessage(uid, first, "user", "Is 2FA worth it?");
    await addChatMessage(uid, first, "assistant", "Yes! 🔐");
    expect((await listChatSessions(uid)).map((s) => s.title)).toEqual(["First", "Second"]);
    await addChatMessage(uid, second, "user", "مرحبا");
    const sessions = await listChatSessions(uid);
    expect(sessions.map((s) => s.id)).toEqual([second, first]);
    expect(sessions[0].updatedAt).toBeGreaterThanOrEqual(sessions[0].createdAt);
    expect((await listChatMessages(uid, first)).map((m) => [m.role, m.content])).toEqual([
      ["user", "Is 2FA worth it?"],
      ["assistant", "Yes! 🔐"],
    ]);

    // More messages than one batch may delete.
    const messages = collection(hostedDb(), "users", uid, "chatSessions", second, "messages");
    for (let start = 0; start < 520; start += 260) {
      const batch = writeBatch(hostedDb());
      for (let i = start; i < start + 260; i++) batch.set(doc(messages), { role: "user", content: `m${i}`, createdAt: serverTimestamp() });
      await batch.commit();
    }
    await deleteChatSession(uid, second);
    expect((await getDocs(messages)).size).toBe(0);
    expect((await listChatSessions(uid)).map((s) => s.id)).toEqual([first]);

    // Adding to a session that is gone fails rather than bringing it back.
    await expect(addChatMessage(uid, second, "user", "late")).rejects.toThrow();
    expect((await listChatSessions(uid)).map((s) => s.id)).toEqual([first]);
    expect((await getDocs(messages)).size).toBe(0);
  });
});
