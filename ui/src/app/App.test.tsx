import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter } from "react-router-dom";
import { createTranslator } from "@/i18n/setup";
import * as shellWindow from "@/shell/window";
import { useAuthStore } from "@/stores/authStore";
import { ThemeProvider } from "@/theme/ThemeProvider";
import { App } from "./App";

vi.mock("@/shell/window", () => ({
  DRAG_REGION_ATTRIBUTE: "data-zelt-drag-region",
  isWindowMaximized: vi.fn(async () => false),
  onWindowResized: vi.fn(async () => () => undefined),
  minimizeWindow: vi.fn(),
  toggleMaximizeWindow: vi.fn(),
  closeWindow: vi.fn(),
}));
vi.mock("@/features/auth/LoginPage", () => ({ default: () => <p>login page</p> }));

afterEach(() => {
  cleanup();
  useAuthStore.setState({ user: null, loading: true });
});

it("shows the title bar over the start-up screen, then the routes once the account is known", async () => {
  useAuthStore.setState({ user: null, loading: true });
  render(
    <I18nextProvider i18n={createTranslator()}>
      <MemoryRouter initialEntries={["/"]}>
        <ThemeProvider>
          <App />
        </ThemeProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
  await act(async () => undefined);
  expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  expect(screen.getByText("Loading ZELT…")).toBeTruthy();
  expect(screen.queryByText("login page")).toBeNull();
  expect(vi.mocked(shellWindow.isWindowMaximized)).toHaveBeenCalledTimes(1);

  await act(async () => useAuthStore.setState({ loading: false }));
  expect(screen.queryByText("Loading ZELT…")).toBeNull();
  expect(screen.getByText("login page")).toBeTruthy();
  expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  // The bar was mounted anew with the routes and asked again.
  expect(vi.mocked(shellWindow.isWindowMaximized)).toHaveBeenCalledTimes(2);
});
