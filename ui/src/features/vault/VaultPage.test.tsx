import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { User } from "firebase/auth";
import { renderPage } from "@/testing/renderPage";
import { useAuthStore } from "@/stores/authStore";

vi.mock("firebase/firestore/lite", () => import("@/services/testing/memoryFirestore"));
vi.mock("@/services/firebase", () => ({ hostedDb: () => ({}) }));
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
  useTrackActivity: () => async (...args: unknown[]) => {
    reports.calls.push(args);
    if (reports.failNext) {
      reports.failNext = false;
      throw new Error("activity not recorded");
    }
  },
}));

import { memory } from "@/services/testing/memoryFirestore";
import VaultPage from "./VaultPage";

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
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:pw:x" });
    useAuthStore.setState({ user: ada, masterPassword: "master" });
    renderPage("/dashboard/vault", <VaultPage />);
    await screen.findByTestId("vault-empty");

    reports.failNext = true;
    await addLogin("ada@example.com", "hunter2");
    await waitFor(() => expect(reports.calls).toHaveLength(1));
    expect(screen.getByTestId("add-dialog")).toBeTruthy();
    expect(entries()).toHaveLength(1);

    fireEvent.click(screen.getByText("Save It! 🔒"));
    await waitFor(() => expect(screen.queryByTestId("add-dialog")).toBeNull());
    expect(entries()).toHaveLength(1);
    expect(reports.calls).toEqual([["create_credential", { name: "GitHub" }], ["create_credential", { name: "GitHub" }]]);
    expect(entries()[0]).toMatchObject({ name: "GitHub", serviceId: "github", encryptedData: "sealed:master:hunter2" });
    expect(await screen.findByTestId("login-tile")).toBeTruthy();
  });

  it("decrypts a password once per visit, and shows it again after Lock and unlock", async () => {
    memory.put("users/u1/vaultConfig/main", { encryptedVerifyHash: "sealed:master:ZELT vault key check: 7Qm2xR9p" });
    memory.put("users/u1/vault/e1", {
      type: "login", name: "", username: "me", domain: "", encryptedData: "sealed:master:opensesame",
      createdAt: new Date(1), updatedAt: new Date(1),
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
});
