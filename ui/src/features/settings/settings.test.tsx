import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { User } from "firebase/auth";

const vault = vi.hoisted(() => ({
  hasVaultConfig: vi.fn(),
  verifyMasterPassword: vi.fn(),
  setupMasterPassword: vi.fn(),
}));
const change = vi.hoisted(() => ({ changeMasterPassword: vi.fn() }));
const accounts = vi.hoisted(() => ({ setDisplayName: vi.fn(), signOutUser: vi.fn() }));
vi.mock("@/services/vault", () => vault);
vi.mock("@/services/vaultChange", async (actual) => ({ ...(await actual<typeof import("@/services/vaultChange")>()), ...change }));
vi.mock("@/services/accounts", () => accounts);
vi.mock("@/services/firebase", () => ({ hostedAuth: () => ({}) }));
vi.mock("@/services/hostedDb", () => ({ hostedDb: () => ({}) }));

import { avatarKey } from "@/services/avatar";
import { MasterPasswordChangeRefused, UnreadableVaultEntry, type ChangeRefusal } from "@/services/vaultChange";
import { useAuthStore } from "@/stores/authStore";
import { renderPage } from "@/testing/renderPage";
import { avatarFileProblem } from "./avatarFiles";
import { useMasterChangeRun } from "./masterChangeRun";
import SettingsPage from "./SettingsPage";

const ada = { uid: "ada", email: "ada@example.com", displayName: "Ada" } as User;

function open(tab: string, language = "en") {
  renderPage("/dashboard/settings", <SettingsPage />, { language });
  fireEvent.click(screen.getByRole("tab", { name: new RegExp(tab) }));
}
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const status = () => screen.getByTestId("settings-status").textContent;

beforeEach(() => {
  localStorage.clear();
  for (const fn of [...Object.values(vault), ...Object.values(change), ...Object.values(accounts)]) fn.mockReset();
  useMasterChangeRun.setState({ running: null, unseen: null });
  vault.hasVaultConfig.mockResolvedValue(false);
  useAuthStore.setState({ user: ada, loading: false, masterPassword: null });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("avatar files", () => {
  it.each([
    [{ type: "image/png", size: 2_097_152 }, null],
    [{ type: "image/jpeg", size: 2_097_153 }, "imageTooLarge"],
    [{ type: "text/plain", size: 10 }, "selectImage"],
    [{ type: "", size: 10 }, "selectImage"],
  ])("%o: %s", (file, problem) => {
    expect(avatarFileProblem(file)).toBe(problem);
  });
});

describe("the avatar", () => {
  beforeEach(() => {
    const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => ({ ok: true, status: 200, blob: async () => png })),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it("stores a chosen preset as a data URL, announces it and closes the picker", async () => {
    const heard = vi.fn();
    window.addEventListener("zelt-avatar-changed", heard);
    open("My Profile");
    fireEvent.click(screen.getByTestId("avatar-camera"));
    fireEvent.click(screen.getAllByTestId("avatar-preset")[4]);
    await waitFor(() => expect(status()).toBe("Avatar updated! 🎉"));
    expect(fetch).toHaveBeenCalledWith("/avatars/avatar5.png");
    expect(JSON.parse(localStorage.getItem(avatarKey("ada"))!)).toEqual({ type: "photo", data: "data:image/png;base64,iVBORw==" });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("avatar-picker")).toBeNull();
    window.removeEventListener("zelt-avatar-changed", heard);
  });

  it("says so when the picture cannot be stored, and keeps the picker open", async () => {
    open("My Profile");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    fireEvent.click(screen.getByTestId("avatar-camera"));
    fireEvent.click(screen.getAllByTestId("avatar-preset")[0]);
    await waitFor(() => expect(status()).toBe("Failed to update avatar"));
    expect(screen.getByTestId("avatar-picker")).toBeTruthy();
  });

  it("refuses a file that is not an image before reading it", async () => {
    const read = vi.spyOn(FileReader.prototype, "readAsDataURL");
    open("My Profile");
    fireEvent.click(screen.getByTestId("avatar-camera"));
    fireEvent.change(screen.getByTestId("avatar-file"), { target: { files: [new File(["x"], "notes.txt", { type: "text/plain" })] } });
    expect(status()).toBe("Please select an image file");
    expect(read).not.toHaveBeenCalled();
  });
});

describe("the vault password", () => {
  it("sets a first password: no current field, 4 characters at least, then offers the update", async () => {
    vault.setupMasterPassword.mockResolvedValue(true);
    open("Security");
    await act(async () => undefined);
    expect(screen.queryByLabelText("Current Vault Password")).toBeNull();
    type("New Vault Password", "abc");
    type("Confirm New Password", "abc");
    fireEvent.click(screen.getByRole("button", { name: "Set Up Vault Password" }));
    await waitFor(() => expect(status()).toBe("Password must be at least 4 characters"));
    type("New Vault Password", "abcd");
    type("Confirm New Password", "abcd");
    fireEvent.click(screen.getByRole("button", { name: "Set Up Vault Password" }));
    await waitFor(() => expect(status()).toBe("Master password set successfully!"));
    expect(vault.setupMasterPassword).toHaveBeenCalledWith("ada", "abcd");
    expect(screen.getByLabelText("Current Vault Password")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Update Vault Password" })).toBeTruthy();
  });

  it("refuses a wrong current password and writes nothing", async () => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(false);
    open("Security");
    await screen.findByLabelText("Current Vault Password");
    type("Current Vault Password", "wrong");
    type("New Vault Password", "newer");
    type("Confirm New Password", "newer");
    fireEvent.click(screen.getByRole("button", { name: "Update Vault Password" }));
    await waitFor(() => expect(status()).toBe("Current master password is incorrect"));
    expect(change.changeMasterPassword).not.toHaveBeenCalled();
    expect(vault.setupMasterPassword).not.toHaveBeenCalled();
  });

  it.each([
    ["unlocked", "old pass", "new pass"],
    ["locked", null, null],
  ])("a change re-encrypts the entries and leaves a %s vault on the new password", async (_name, held, after) => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    change.changeMasterPassword.mockImplementation(async (_uid, _current, _next, onProgress) => {
      onProgress?.(1, 2);
      return { leftAsTheyWere: 0 };
    });
    useAuthStore.setState({ masterPassword: held });
    open("Security");
    await screen.findByLabelText("Current Vault Password");
    type("Current Vault Password", "old pass");
    type("New Vault Password", "new pass");
    type("Confirm New Password", "new pass");
    fireEvent.click(screen.getByRole("button", { name: "Update Vault Password" }));
    await waitFor(() => expect(status()).toBe("Master password updated successfully!"));
    expect(change.changeMasterPassword).toHaveBeenCalledWith("ada", "old pass", "new pass", expect.any(Function), expect.any(Function));
    expect(vault.setupMasterPassword).not.toHaveBeenCalled();
    expect(useAuthStore.getState().masterPassword).toBe(after);
  });

  it("shows a change's closing message in the language the page has when the change ends", async () => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    let finish = () => undefined as void;
    change.changeMasterPassword.mockImplementation(() => new Promise((resolve) => (finish = () => resolve({ leftAsTheyWere: 0 }))));
    const { i18n } = renderPage("/dashboard/settings", <SettingsPage />, { language: "en" });
    fireEvent.click(screen.getByRole("tab", { name: /Security/ }));
    await screen.findByLabelText("Current Vault Password");
    type("Current Vault Password", "old pass");
    type("New Vault Password", "new pass");
    type("Confirm New Password", "new pass");
    fireEvent.click(screen.getByRole("button", { name: "Update Vault Password" }));
    await waitFor(() => expect(change.changeMasterPassword).toHaveBeenCalled());
    await act(() => i18n.changeLanguage("ar"));
    await act(async () => finish());
    await waitFor(() => expect(status()).toBe("تم تحديث كلمة المرور الرئيسية بنجاح!"));
    await act(() => i18n.changeLanguage("en"));
    expect(status()).toBe("Master password updated successfully!");
  });

  it.each([
    ["en", "taken_over", "Another change of the master password was started meanwhile in another window."],
    ["en", "changed_meanwhile", "The master password was changed meanwhile in another window. Nothing was changed here"],
    ["en", "kept_changing", "The vault kept changing while its master password was being changed"],
    ["ar", "kept_changing", "ظلّت الخزنة تتغيّر في أثناء تغيير كلمة المرور الرئيسية"],
  ] as const)("tells a refused change apart by its reason (%s, %s)", async (language, reason: ChangeRefusal, shown) => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    change.changeMasterPassword.mockRejectedValue(new MasterPasswordChangeRefused(reason));
    renderPage("/dashboard/settings", <SettingsPage />, { language });
    const [tab, currentLabel, newLabel, confirmLabel, button] =
      language === "ar"
        ? [/الأمان/, "كلمة مرور الخزنة الحالية", "كلمة مرور الخزنة الجديدة", "تأكيد كلمة المرور الجديدة", "تحديث كلمة مرور الخزنة"]
        : [/Security/, "Current Vault Password", "New Vault Password", "Confirm New Password", "Update Vault Password"];
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await screen.findByLabelText(currentLabel);
    type(currentLabel, "old pass");
    type(newLabel, "new pass");
    type(confirmLabel, "new pass");
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(status()).toContain(shown));
    expect(status()).not.toBe(language === "en" ? "Failed to update master password." : "تعذّر تحديث كلمة المرور الرئيسية.");
  });

  it("keeps a change that outlives the page: back on Settings it shows its progress, then its outcome once", async () => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    let finish = () => undefined as void;
    change.changeMasterPassword.mockImplementation(async (_uid, _current, _next, onProgress) => {
      onProgress?.(3, 10);
      return new Promise((resolve) => (finish = () => resolve({ leftAsTheyWere: 0 })));
    });
    open("Security");
    await screen.findByLabelText("Current Vault Password");
    type("Current Vault Password", "old pass");
    type("New Vault Password", "new pass");
    type("Confirm New Password", "new pass");
    fireEvent.click(screen.getByRole("button", { name: "Update Vault Password" }));
    await screen.findByText("Re-encrypting vault entries: 3 of 10");
    cleanup(); // the user goes to another page

    // Back while it runs: the Security tab at once, busy, so no second change starts beside it.
    renderPage("/dashboard/settings", <SettingsPage />, { language: "en" });
    expect(screen.getByText("Re-encrypting vault entries: 3 of 10")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Saving..." }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();

    // It ends while the user is away: the outcome waits for the settings page, and shows there once.
    await act(async () => finish());
    renderPage("/dashboard/settings", <SettingsPage />, { language: "en" });
    await waitFor(() => expect(status()).toBe("Master password updated successfully!"));
    cleanup();
    renderPage("/dashboard/settings", <SettingsPage />, { language: "en" });
    expect(screen.getByRole("tab", { name: /My Profile/ }).getAttribute("aria-selected")).toBe("true");
    expect(change.changeMasterPassword).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "en",
      1,
      "Master password updated, but 1 vault entry was left as it was: the current password does not open it, only the password it was saved with.",
    ],
    [
      "ar",
      3,
      "تم تحديث كلمة المرور الرئيسية، لكن \u20683\u2069 عناصر في الخزنة بقيت كما هي: كلمة المرور الحالية لا تفتحها، ولا تفتحها إلا كلمات المرور التي حُفظت بها.",
    ],
  ])("a change that left entries under other passwords says how many, without the tick (%s)", async (language, left, shown) => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    change.changeMasterPassword.mockResolvedValue({ leftAsTheyWere: left });
    renderPage("/dashboard/settings", <SettingsPage />, { language });
    const [tab, currentLabel, newLabel, confirmLabel, button] =
      language === "ar"
        ? [/الأمان/, "كلمة مرور الخزنة الحالية", "كلمة مرور الخزنة الجديدة", "تأكيد كلمة المرور الجديدة", "تحديث كلمة مرور الخزنة"]
        : [/Security/, "Current Vault Password", "New Vault Password", "Confirm New Password", "Update Vault Password"];
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await screen.findByLabelText(currentLabel);
    type(currentLabel, "old pass");
    type(newLabel, "new pass");
    type(confirmLabel, "new pass");
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(status()).toBe(shown));
    expect(screen.getByTestId("settings-status").querySelector('[data-icon="tick"]')).toBeNull();
  });

  it.each([
    ["a failed re-encryption", new Error("network"), "Failed to update master password."],
    [
      "an entry no password opens, by name",
      new UnreadableVaultEntry("old-bank@example.com", "Invalid base64 input"),
      "The vault entry \u2068old-bank@example.com\u2069 cannot be read (Invalid base64 input), so nothing was changed. Delete or fix it in the vault, then try again.",
    ],
  ])("reports %s and keeps the fields", async (_case, failure, shown) => {
    vault.hasVaultConfig.mockResolvedValue(true);
    vault.verifyMasterPassword.mockResolvedValue(true);
    change.changeMasterPassword.mockRejectedValue(failure);
    useAuthStore.setState({ masterPassword: "old pass" });
    open("Security");
    await screen.findByLabelText("Current Vault Password");
    type("Current Vault Password", "old pass");
    type("New Vault Password", "new pass");
    type("Confirm New Password", "new pass");
    fireEvent.click(screen.getByRole("button", { name: "Update Vault Password" }));
    await waitFor(() => expect(status()).toBe(shown));
    expect(useAuthStore.getState().masterPassword).toBe("old pass");
    expect((screen.getByLabelText("New Vault Password") as HTMLInputElement).value).toBe("new pass");
  });

  it("does not offer Set Up when the vault cannot be checked", async () => {
    vault.hasVaultConfig.mockRejectedValue(new Error("offline"));
    open("Security");
    await waitFor(() => expect(status()).toMatch(/Could not check your vault password/));
    type("New Vault Password", "abcd");
    type("Confirm New Password", "abcd");
    expect((screen.getByRole("button", { name: "Set Up Vault Password" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows a success in Arabic with the tick", async () => {
    vault.setupMasterPassword.mockResolvedValue(true);
    renderPage("/dashboard/settings", <SettingsPage />, { language: "ar" });
    fireEvent.click(screen.getByRole("tab", { name: /الأمان/ }));
    await act(async () => undefined);
    type("كلمة مرور الخزنة الجديدة", "abcd");
    type("تأكيد كلمة المرور الجديدة", "abcd");
    fireEvent.click(screen.getByRole("button", { name: "تعيين كلمة مرور الخزنة" }));
    await waitFor(() => expect(status()).toBe("تم تعيين كلمة المرور الرئيسية بنجاح!"));
    expect(screen.getByTestId("settings-status").querySelector('[data-icon="tick"]')).toBeTruthy();
  });
});

describe("Save Changes and preferences", () => {
  it("renames the account, tells the store, and says Saved!", async () => {
    accounts.setDisplayName.mockImplementation(async (user: { displayName: string }, name: string) => {
      user.displayName = name;
    });
    const before = useAuthStore.getState().profileRevision;
    open("My Profile");
    type("Your Name", "Ada L.");
    fireEvent.click(screen.getByRole("button", { name: "Save Changes" }));
    await screen.findByRole("button", { name: "Saved!" });
    expect(accounts.setDisplayName).toHaveBeenCalledWith(ada, "Ada L.");
    expect(useAuthStore.getState().profileRevision).toBe(before + 1);
  });

  it("writes the music switch at each toggle", () => {
    open("Preferences");
    const music = screen.getByRole("switch", { name: /Show Music Player/ });
    expect((music as HTMLInputElement).checked).toBe(true);
    fireEvent.click(music);
    expect(localStorage.getItem("zelt-music-player-enabled")).toBe("false");
    fireEvent.click(music);
    expect(localStorage.getItem("zelt-music-player-enabled")).toBe("true");
  });

  it.each([
    ["true", true],
    ["false", false],
  ])("shows a stored %s on the music switch", (stored, on) => {
    localStorage.setItem("zelt-music-player-enabled", stored);
    open("Preferences");
    expect((screen.getByRole("switch", { name: /Show Music Player/ }) as HTMLInputElement).checked).toBe(on);
  });
});
