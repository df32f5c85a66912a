import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter, useLocation, useNavigate } from "react-router-dom";
import type { User } from "firebase/auth";
import { createTranslator } from "@/i18n/setup";
import { useAuthStore } from "@/stores/authStore";
import { ThemeProvider } from "@/theme/ThemeProvider";
import { DASHBOARD_PAGES } from "@/tools/registry";
import { AppRoutes } from "./AppRoutes";
import { PAGE_CODE } from "./pageCode";

vi.mock("@/features/auth/LoginPage", () => ({ default: () => <p>login page</p> }));
vi.mock("@/features/auth/RegisterPage", () => ({ default: () => <p>register page</p> }));
vi.mock("@/features/auth/ForgotPasswordPage", () => ({ default: () => <p>reset page</p> }));
vi.mock("@/features/home/HomePage", () => ({ default: () => <p>dashboard home</p> }));
vi.mock("@/features/legal/TermsPage", () => ({ default: () => <p>terms page</p> }));
vi.mock("@/features/legal/PrivacyPage", () => ({ default: () => <p>privacy page</p> }));
vi.mock("@/services/firebase", () => ({ hostedAuth: () => ({}) }));
vi.mock("@/services/hostedDb", () => ({ hostedDb: () => ({}) }));
vi.mock("@/services/progress", () => ({ getOrCreateProgress: vi.fn(() => new Promise(() => {})) }));

const someone = { uid: "u1", email: "a@b.co" } as User;
const i18n = createTranslator();

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname}</output>;
}

function renderAt(path: string, user: User | null) {
  useAuthStore.setState({ user, loading: false });
  return render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <MemoryRouter initialEntries={[path]}>
          <AppRoutes />
          <Where />
        </MemoryRouter>
      </ThemeProvider>
    </I18nextProvider>,
  );
}

function BackButton() {
  const navigate = useNavigate();
  return <button onClick={() => navigate(-1)}>back</button>;
}

const where = () => screen.getByTestId("where").textContent;

// The dashboard's frame is loaded lazily: its code first, so a wait below is for
// a page to draw, never for a module's first compile on a busy machine.
beforeAll(async () => {
  await import("./DashboardLayout");
});

afterEach(() => {
  cleanup();
  useAuthStore.setState({ user: null, loading: true });
});

describe("routes and guards", () => {
  it.each([
    // path, signed in, where it ends, what shows
    ["/", false, "/login", "login page"],
    ["/", true, "/dashboard", "dashboard home"],
    ["/login", true, "/dashboard", "dashboard home"],
    ["/register", true, "/dashboard", "dashboard home"],
    ["/forgot-password", true, "/dashboard", "dashboard home"],
    ["/register", false, "/register", "register page"],
    ["/forgot-password", false, "/forgot-password", "reset page"],
    ["/dashboard", false, "/login", "login page"],
    ["/dashboard/vault", false, "/login", "login page"],
    ["/dashboard/no-such-page", false, "/login", "login page"],
    ["/dashboard", true, "/dashboard", "dashboard home"],
    ["/dashboard/no-such-page", true, "/dashboard/no-such-page", "Page Not Found"],
    ["/terms", false, "/terms", "terms page"],
    ["/terms", true, "/terms", "terms page"],
    ["/privacy", false, "/privacy", "privacy page"],
    ["/privacy", true, "/privacy", "privacy page"],
  ])("%s signed in %s ends at %s showing %s", async (path, signedIn, end, shown) => {
    renderAt(path, signedIn ? someone : null);
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(where()).toBe(end);
  });

  it.each([
    ["/dashboard", true],
    ["/dashboard/settings", true],
    ["/dashboard/calculator", true],
    ["/dashboard/no-such-page", true],
    ["/terms", false],
    ["/privacy", false],
  ])("%s inside the dashboard layout: %s", async (path, framed) => {
    renderAt(path, someone);
    await screen.findByText(/dashboard home|terms page|privacy page|Page Not Found|Settings|Calculator/, { selector: "p,h1" });
    expect(screen.queryByTestId("dashboard-layout") !== null).toBe(framed);
  });

  it.each(DASHBOARD_PAGES.map(({ route }) => route))("mounts a page at /dashboard/%s", async (path) => {
    // A page's first load brings its libraries (the document client, say) into the test: that comes first.
    await PAGE_CODE[path]();
    renderAt(`/dashboard/${path}`, someone);
    await waitFor(() => expect(screen.getByTestId("dashboard-content").textContent).not.toBe(""));
    expect(screen.queryByText("Page Not Found")).toBeNull();
  });

  it("leaves an unknown top-level path empty", () => {
    const { container } = renderAt("/nowhere", someone);
    expect(where()).toBe("/nowhere");
    expect(container.textContent).toBe("/nowhere");
  });

  it("hands over as soon as the account changes", () => {
    renderAt("/login", null);
    act(() => useAuthStore.setState({ user: someone }));
    expect(where()).toBe("/dashboard");
    act(() => useAuthStore.setState({ user: null }));
    expect(where()).toBe("/login");
  });

  it("replaces the history entry when redirecting, so Back skips the guarded path", async () => {
    useAuthStore.setState({ user: null, loading: false });
    render(
      <I18nextProvider i18n={i18n}>
        <MemoryRouter initialEntries={["/register", "/dashboard/settings"]} initialIndex={1}>
          <AppRoutes />
          <Where />
          <BackButton />
        </MemoryRouter>
      </I18nextProvider>,
    );
    expect(where()).toBe("/login");
    fireEvent.click(screen.getByRole("button", { name: "back" }));
    expect(await screen.findByText("register page")).toBeTruthy();
    expect(where()).toBe("/register");
  });
});

describe("not-found page", () => {
  it("shows the fixed title, the development note and goes one step back", async () => {
    useAuthStore.setState({ user: someone, loading: false });
    render(
      <I18nextProvider i18n={i18n}>
        <ThemeProvider>
          <MemoryRouter initialEntries={["/dashboard", "/dashboard/missing"]} initialIndex={1}>
            <AppRoutes />
            <Where />
          </MemoryRouter>
        </ThemeProvider>
      </I18nextProvider>,
    );
    expect(await screen.findByRole("heading", { name: "Page Not Found" })).toBeTruthy();
    expect(screen.getByText("This feature is currently under development.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Go Back" }));
    expect(await screen.findByText("dashboard home")).toBeTruthy();
    expect(where()).toBe("/dashboard");
  });
});
