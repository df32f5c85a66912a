import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter } from "react-router-dom";
import type { User } from "firebase/auth";
import { LANGUAGE_STORAGE_KEY, bundledResources, createTranslator } from "@/i18n/setup";
import { findUntranslatedText, pseudoResources } from "@/i18n/pseudoLocale";
import { useAuthStore } from "@/stores/authStore";
import { ThemeProvider } from "@/theme/ThemeProvider";
import { ASSISTANT_TIPS } from "@/features/floatingAssistant/tips";
import { App } from "./App";
import { PAGE_CODE } from "./pageCode";

// Texts the interface shows the same in every language: the product name,
// the language labels, the window controls and a few fixed English captions.
const FIXED_TEXTS = [
  "Loading ZELT…",
  "ZELT",
  "EN",
  "AR",
  "English",
  "Toggle theme",
  "Minimize",
  "Maximize",
  "Restore",
  "Close",
  "Page Not Found",
  "Password strength",
  // the layout's tier label and level tooltip are English in both languages
  "Hygiene",
  "Level",
  "Bronze",
  "Silver",
  "Gold",
  // the calculator's keys
  "AC",
  "CE",
  // Rivo's security tips are shown in English in both languages
  ...ASSISTANT_TIPS,
];

const resources = bundledResources;

vi.mock("@/services/firebase", () => ({ hostedAuth: () => ({}) }));
vi.mock("@/services/hostedDb", () => ({ hostedDb: () => ({}) }));
vi.mock("@/services/progress", () => ({ getOrCreateProgress: () => new Promise(() => {}) }));
vi.mock("@/services/aiGateway", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/services/aiGateway")>()),
  completeChat: () => Promise.reject(new Error("offline")),
}));

/** Waits until the lazily loaded page has replaced its loading placeholder. */
async function settled(): Promise<void> {
  await waitFor(() => {
    expect(document.querySelector('[aria-busy="true"]')).toBeNull();
    expect(document.body.textContent?.trim()).not.toBe("");
  });
}

// The pages below and the dashboard's frame load lazily, each first import
// compiled on the spot: their code comes first, so a wait is for a page to draw.
beforeAll(async () => {
  await Promise.all([
    import("@/features/auth/LoginPage"),
    import("@/features/auth/RegisterPage"),
    import("@/features/auth/ForgotPasswordPage"),
    import("@/features/legal/TermsPage"),
    import("@/features/legal/PrivacyPage"),
    import("@/features/home/HomePage"),
    import("./DashboardLayout"),
    PAGE_CODE.settings(),
    PAGE_CODE.calculator(),
  ]);
});

function renderPseudo(path: string, user: User | null, loading = false) {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, "en");
  const i18n = createTranslator(pseudoResources(resources));
  useAuthStore.setState({ user, loading });
  return render(
    <I18nextProvider i18n={i18n}>
      <MemoryRouter initialEntries={[path]}>
        <ThemeProvider>
          <App />
        </ThemeProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const someone = { uid: "u1", email: "٣@٣.٣", displayName: "٣" } as unknown as User;
const untranslated = () => findUntranslatedText(document.body, FIXED_TEXTS);

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ user: null, loading: true });
});

describe("every text on screen comes through the translator", () => {
  it.each([
    ["the start-up screen", "/login", null, true],
    ["the sign-in page", "/login", null, false],
    ["the registration page", "/register", null, false],
    ["the reset page", "/forgot-password", null, false],
    ["the dashboard", "/dashboard", someone, false],
    ["the not-found page", "/dashboard/missing", someone, false],
    ["the settings page", "/dashboard/settings", someone, false],
    ["the calculator", "/dashboard/calculator", someone, false],
    ["the terms page", "/terms", null, false],
    ["the privacy page", "/privacy", someone, false],
  ])("%s", async (_name, path, user, loading) => {
    renderPseudo(path, user as User | null, loading as boolean);
    if (!loading) await settled();
    expect(untranslated()).toEqual([]);
  });

  it("the registration page with its meter and validation messages", async () => {
    renderPseudo("/register", null);
    await settled();
    const passwords = document.querySelectorAll<HTMLInputElement>('input[type="password"]');
    fireEvent.change(passwords[0], { target: { value: "short" } });
    fireEvent.change(passwords[1], { target: { value: "other" } });
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.submit(document.querySelector("form")!);
    const texts = untranslated().filter((text) => !text.includes("short") && !text.includes("other"));
    expect(texts).toEqual([]);
  });

  it("catches a text written straight into a view", () => {
    const { container } = render(
      <p title="Hover me">
        Plain words <span>{"ÀƀÇ"}</span>
      </p>,
    );
    expect(findUntranslatedText(container, FIXED_TEXTS)).toEqual(["p[title]: Hover me", "text: Plain words"]);
  });
});
