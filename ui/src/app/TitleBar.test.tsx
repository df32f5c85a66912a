import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "@/i18n/setup";
import { ThemeProvider } from "@/theme/ThemeProvider";
import * as shellWindow from "@/shell/window";
import { TitleBar } from "./TitleBar";

vi.mock("@/shell/window", () => ({
  DRAG_REGION_ATTRIBUTE: "data-zelt-drag-region",
  isWindowMaximized: vi.fn(),
  onWindowResized: vi.fn(),
  minimizeWindow: vi.fn(),
  toggleMaximizeWindow: vi.fn(),
  closeWindow: vi.fn(),
}));

const shell = vi.mocked(shellWindow);
let resized: (() => void) | undefined;
const unsubscribe = vi.fn();

beforeEach(() => {
  vi.clearAllMocks();
  resized = undefined;
  shell.isWindowMaximized.mockResolvedValue(false);
  shell.onWindowResized.mockImplementation(async (handler) => {
    resized = () => handler({ width: 1200, height: 800 });
    return unsubscribe;
  });
  shell.minimizeWindow.mockResolvedValue(undefined);
  shell.toggleMaximizeWindow.mockResolvedValue(undefined);
  shell.closeWindow.mockResolvedValue(undefined);
});

afterEach(cleanup);

async function renderBar() {
  const view = render(
    <I18nextProvider i18n={createTranslator()}>
      <ThemeProvider>
        <TitleBar />
      </ThemeProvider>
    </I18nextProvider>,
  );
  await act(async () => undefined);
  return view;
}

const maximizeButton = () => screen.getByRole("button", { name: /^(Maximize|Restore)$/ });

describe("TitleBar", () => {
  it("lays out the brand, then language, theme, minimise, maximise and close", async () => {
    await renderBar();
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent)).toEqual([
      "AR",
      "Toggle theme",
      "Minimize",
      "Maximize",
      "Close",
    ]);
    expect(screen.getByRole("img", { name: "ZELT" }).getAttribute("src")).toBe("/icon.png");
  });

  it("marks the bar and the brand as drag region, never a control", async () => {
    const { container } = await renderBar();
    const marked = [...container.querySelectorAll("[data-zelt-drag-region]")];
    expect(marked[0].tagName).toBe("HEADER");
    expect(marked.some((element) => element.textContent === "ZELT")).toBe(true);
    for (const button of screen.getAllByRole("button")) {
      expect(button.closest("[data-zelt-drag-region]")).toBe(marked[0]);
      expect(button.hasAttribute("data-zelt-drag-region")).toBe(false);
      expect(button.tabIndex).toBe(-1);
    }
  });

  it.each(["en", "ar"])("takes no Tab focus and keeps its English labels in %s", async (language) => {
    localStorage.setItem("zelt-language", language);
    const { container } = await renderBar();
    localStorage.clear();
    const tabbable = [...container.querySelectorAll<HTMLElement>("*")].filter((element) => element.tabIndex >= 0);
    expect(tabbable).toEqual([]);
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.title)).toEqual([
      language === "ar" ? "English" : "العربية",
      "Toggle theme",
      "Minimize",
      "Maximize",
      "Close",
    ]);
  });

  it("follows the window's maximised state through resize events, not the button", async () => {
    await renderBar();
    expect(maximizeButton().getAttribute("aria-label")).toBe("Maximize");

    fireEvent.click(maximizeButton());
    expect(shell.toggleMaximizeWindow).toHaveBeenCalledTimes(1);
    await act(async () => undefined);
    expect(maximizeButton().getAttribute("aria-label")).toBe("Maximize");

    // A double-click on the bar or a system gesture: only the resize tells.
    shell.isWindowMaximized.mockResolvedValue(true);
    await act(async () => resized?.());
    expect(maximizeButton().getAttribute("aria-label")).toBe("Restore");
  });

  it("keeps the flag when a query fails and unsubscribes when unmounted", async () => {
    const { unmount } = await renderBar();
    shell.isWindowMaximized.mockRejectedValue("Command plugin:window|is_maximized not allowed by ACL");
    await act(async () => resized?.());
    expect(maximizeButton().getAttribute("aria-label")).toBe("Maximize");
    unmount();
    expect(unsubscribe).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Minimize", "minimizeWindow"],
    ["Maximize", "toggleMaximizeWindow"],
    ["Close", "closeWindow"],
  ] as const)("%s sends its operation and swallows a failure", async (label, operation) => {
    shell[operation].mockRejectedValue(new Error("window gone"));
    await renderBar();
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(shell[operation]).toHaveBeenCalledTimes(1);
    await act(async () => undefined);
  });
});
