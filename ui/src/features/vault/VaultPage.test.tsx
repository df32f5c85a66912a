import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";

vi.mock("firebase/firestore/lite", () => import("@/services/testing/memoryFirestore"));
vi.mock("@/services/hostedDb", () => ({ hostedDb: () => ({}) }));
const commands = vi.hoisted(() => ({ decrypts: 0 }));
vi.mock("@/shell/invoke", () => ({
  invokeCommand: async (name: string, args: Record<string, string>) => {
    if (name === "encrypt_text") return `sealed:${args.password}:${args.plaintext}`;
    commands.decrypts++;
    const [, password, ...rest] = args.encoded.split(":");
    if (password !== args.password) throw "Decryption failed — wrong password or corrupted data";
    return rest.join(":");
  },
}));
const reports = vi.hoisted(() => ({ failNext: false, calls: [] as unknown[] }));
vi.mock("@/hooks/useTrackActivity", () => ({
  useTrackActivity:
    () =>
    async (...args: unknown[]) => {
      reports.calls.push(args);
      if (reports.failNext) {
        reports.failNext = false;
        throw new Error("activity not recorded");
      }
    },
}));

import { memory } from "@/services/testing/memoryFirestore";
import { VAULT_VERIFICATION_TEXT } from "@/services/vault";
import VaultPage from "./VaultPage";

const CONFIG = "users/u1/vaultConfig/main";
const RECORD_OF_MASTER = { encryptedVerifyHash: `sealed:master:${VAULT_VERIFICATION_TEXT}` };

const ada = { uid: "u1", email: "ada@example.com" } as User;
const entries = () => [...Array(10).keys()].map((i) => memory.get(`users/u1/vault/auto${String(i + 1).padStart(4, "0")}`)).filter(Boolean);

beforeEach(() => {
  memory.reset();
  commands.decrypts = 0;
  reports.calls.length = 0;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ user: null, masterPassword: null });
});

async function addLogin(username: string, password: string) {
  fireEvent.click(screen.getByText("Add New!"));
  fireEvent.click(screen.getByTestId("choose-login"));
  fireEvent.click(screen.getByTestId("service-github"));
  fireEvent.change(document.querySelector('input[name="username"]')!, { target: { value: username } });
  fireEvent.change(document.querySelector('input[name="entryPassword"]')!, { target: { value: password } });
  fireEvent.click(screen.getByText("Save It! 🔒"));
}

describe("vault page", () => {
  it("shows the locked view until the record is known to be missing, then the way to settings", async () => {
    useAuthStore.setState({ user: ada, masterPassword: null });
    renderPage("/dashboard/vault", <VaultPage />);
    expect(screen.getByTestId("vault-locked")).toBeTruthy();
    expect(await screen.findByTestId("vault-not-set-up")).toBeTruthy();
    fireEvent.click(screen.getByText("GO TO SETTINGS 🚀"));
    expect(screen.getByTestId("location").textContent).toBe("/dashboard/settings");
  });

  it("stores an entry once when its activity report failed and the save is retried", async () => {
    memory.put(CONFIG, RECORD_OF_MASTER);
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    await screen.findByTestId("vault-empty");

    reports.failNext = true;
    await addLogin("ada@example.com", "hunter2");
    // The first save ends once its failure shows: the report was asked for, and failed, by then.
    await screen.findByTestId("save-failure");
    expect(reports.calls).toHaveLength(1);
    expect(screen.getByTestId("add-dialog")).toBeTruthy();
    expect(entries()).toHaveLength(1);

    fireEvent.click(screen.getByText("Save It! 🔒"));
    await waitFor(() => expect(screen.queryByTestId("add-dialog")).toBeNull());
    expect(entries()).toHaveLength(1);
    expect(reports.calls).toEqual([
      ["create_credential", { name: "GitHub" }],
      ["create_credential", { name: "GitHub" }],
    ]);
    expect(entries()[0]).toMatchObject({ name: "GitHub", serviceId: "github", encryptedData: "sealed:master:hunter2" });
    expect(await screen.findByTestId("login-tile")).toBeTruthy();
  });

  it("shows a failed save in the dialog, keeps what was typed, and closes on Escape", async () => {
    memory.put(CONFIG, RECORD_OF_MASTER);
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    await screen.findByTestId("vault-empty");

    memory.failNext("commit", new Error("Missing or insufficient permissions."));
    await addLogin("ada@example.com", "hunter2");
    const failure = await screen.findByTestId("save-failure");
    expect(failure.textContent).toContain("Could not save it.");
    expect(failure.textContent).toContain("Missing or insufficient permissions.");
    expect(document.querySelector<HTMLInputElement>('input[name="username"]')!.value).toBe("ada@example.com");
    expect(document.querySelector<HTMLInputElement>('input[name="entryPassword"]')!.value).toBe("hunter2");
    expect(entries()).toHaveLength(0);

    fireEvent.keyDown(document.querySelector('input[name="username"]')!, { key: "Escape" });
    expect(screen.queryByTestId("add-dialog")).toBeNull();
    fireEvent.click(screen.getByText("Add New!"));
    expect(screen.queryByTestId("save-failure")).toBeNull();
  });

  it("saves under the password the record accepts: again under this window's new one, else refused with a message", async () => {
    memory.put(CONFIG, RECORD_OF_MASTER);
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    await screen.findByTestId("vault-empty");

    // Changed elsewhere: the record accepts "other", which this window never held.
    memory.put(CONFIG, { encryptedVerifyHash: `sealed:other:${VAULT_VERIFICATION_TEXT}` });
    await addLogin("ada@example.com", "hunter2");
    const failure = await screen.findByTestId("save-failure");
    expect(failure.textContent).toContain("The master password was changed in another window.");
    expect(entries()).toHaveLength(0);

    // Changed by this window while the entry was being made: it is made again under the new password.
    memory.put(CONFIG, { encryptedVerifyHash: `sealed:next:${VAULT_VERIFICATION_TEXT}` });
    setTimeout(() => useAuthStore.setState({ masterPassword: "next" }), 0);
    fireEvent.click(screen.getByText("Save It! 🔒"));
    await waitFor(() => expect(screen.queryByTestId("add-dialog")).toBeNull());
    expect(entries()).toHaveLength(1);
    expect(entries()[0]).toMatchObject({ encryptedData: "sealed:next:hunter2" });
  });

  it.each([
    ["saved under another password", "master", "does not open with the master password you unlocked with. It was saved under another one."],
    ["after the vault moved to a new password elsewhere", "moved", "Lock the vault and unlock it with the new master password"],
  ])("says on a tile that the unlocked password does not open it: %s", async (_, accepted, shown) => {
    memory.put(CONFIG, { encryptedVerifyHash: `sealed:${accepted}:${VAULT_VERIFICATION_TEXT}` });
    memory.put("users/u1/vault/e1", {
      type: "login",
      name: "GitHub",
      username: "ada",
      domain: "github.com",
      encryptedData: `sealed:${accepted === "master" ? "older" : "moved"}:hunter2`,
      createdAt: new Date(1),
      updatedAt: new Date(1),
    });
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    fireEvent.click(await screen.findByTestId("reveal-password"));
    expect((await screen.findByTestId("entry-does-not-open")).textContent).toContain(shown);
    expect(screen.getByTestId("login-password").textContent).toBe("••••••••••••");
  });

  it("answers Enter on a master password under 4 characters", async () => {
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:pw:x" });
    useAuthStore.setState({ user: ada, masterPassword: null });
    renderPage("/dashboard/vault", <VaultPage />);
    const field = document.querySelector('input[name="masterPassword"]')!;
    fireEvent.change(field, { target: { value: "abc" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByTestId("unlock-error").textContent).toContain("Password is too short");
  });

  it("decrypts a password once per visit, and shows it again after Lock and unlock", async () => {
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:master:ZELT vault key check: 7Qm2xR9p" });
    memory.put("users/u1/vault/e1", {
      type: "login",
      name: "",
      username: "me",
      domain: "",
      encryptedData: "sealed:master:opensesame",
      createdAt: new Date(1),
      updatedAt: new Date(1),
    });
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    fireEvent.click(await screen.findByTestId("reveal-password"));
    expect(await screen.findByText("opensesame")).toBeTruthy();

    fireEvent.click(screen.getByText("Lock"));
    fireEvent.change(document.querySelector('input[name="masterPassword"]')!, { target: { value: "master" } });
    fireEvent.submit(document.querySelector('input[name="masterPassword"]')!.closest("form")!);
    expect(await screen.findByText("opensesame")).toBeTruthy();
    // one decryption of the entry, one of the record on unlocking
    expect(commands.decrypts).toBe(2);
  });

  it("opens what a cut-off change of master password left, and finishes that change once unlocked", async () => {
    // The record moved to "new"; the entries' own payloads are still under "old", the new ones beside them.
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:new:ZELT vault key check: 7Qm2xR9p" });
    const card = { cardNumber: "4111111111111111", cardholderName: "ADA", expiry: "12/30", cvv: "123" };
    for (const [id, type, secret] of [
      ["e1", "login", "opensesame"],
      ["e2", "card", JSON.stringify(card)],
    ]) {
      memory.put(`users/u1/vault/${id}`, {
        type,
        name: type === "card" ? "Visa Card" : "",
        username: "me",
        domain: type === "card" ? "Visa" : "",
        encryptedData: `sealed:old:${secret}`,
        pendingEncryptedData: `sealed:new:${secret}`,
        createdAt: new Date(id === "e1" ? 1 : 2),
        updatedAt: new Date(1),
      });
    }
    useAuthStore.setState({ user: ada, masterPassword: "new" });
    renderPage("/dashboard/vault", <VaultPage />);
    fireEvent.click(await screen.findByTestId("reveal-password"));
    expect(await screen.findByText("opensesame")).toBeTruthy();
    await waitFor(() => expect(memory.get("users/u1/vault/e2")).not.toHaveProperty("pendingEncryptedData"));
    expect(memory.get("users/u1/vault/e1")).toMatchObject({ encryptedData: "sealed:new:opensesame" });
    expect(memory.get("users/u1/vault/e1")).not.toHaveProperty("pendingEncryptedData");
    expect(memory.get("users/u1/vault/e2")).toMatchObject({ encryptedData: `sealed:new:${JSON.stringify(card)}` });
  });

  it("draws a screenful of a 500-entry vault, searches all of it and decrypts one entry on demand", async () => {
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:master:x" });
    for (let i = 0; i < 500; i++) {
      memory.put(`users/u1/vault/e${i}`, {
        type: i % 50 === 0 ? "card" : "login",
        name: `Site ${i}`,
        username: `user${i}@example.com`,
        domain: `site${i}.example`,
        encryptedData:
          i % 50 === 0
            ? `sealed:master:${JSON.stringify({ cardNumber: "4111", cardholderName: "Ada", expiry: "01/30", cvv: "123" })}`
            : `sealed:master:pw-${i}`,
        createdAt: new Date(i),
        updatedAt: new Date(i),
      });
    }
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    await screen.findByTestId("logins-section");
    // all of them counted, a screenful drawn; newest first
    expect(screen.getByTestId("logins-count").textContent).toContain("490");
    expect(screen.getByTestId("cards-count").textContent).toContain("10");
    const drawn = screen.getAllByTestId("login-tile");
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(60);
    expect(drawn[0].textContent).toContain("Site 499");
    expect(screen.queryByText("Site 3")).toBeNull();
    expect(commands.decrypts).toBe(0);

    fireEvent.change(document.querySelector('input[name="vaultSearch"]')!, { target: { value: "USER3@" } });
    const found = await screen.findAllByTestId("login-tile");
    expect(found).toHaveLength(1);
    expect(found[0].textContent).toContain("Site 3");
    expect(screen.getByTestId("logins-count").textContent).toContain("1");

    fireEvent.click(screen.getByTestId("reveal-password"));
    expect(await screen.findByText("pw-3")).toBeTruthy();
    expect(commands.decrypts).toBe(1);

    // a search across two fields' boundary matches nothing
    fireEvent.change(document.querySelector('input[name="vaultSearch"]')!, { target: { value: "site 3site3" } });
    expect(await screen.findByTestId("vault-empty")).toBeTruthy();
  });
});
