import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { ThemeProvider } from "./ThemeProvider";
import { ThemeToggle } from "./ThemeToggle";
import { useTheme } from "./useTheme";

const KEY = "zelt-ui-theme";

/** A controllable "(prefers-color-scheme: dark)". */
function fakeSystemScheme(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<() => void>();
  vi.stubGlobal("matchMedia", (query: string) => ({
    media: query,
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  }));
  return {
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((listener) => listener()));
    },
    listenerCount: () => listeners.size,
  };
}

function Probe() {
  const { theme, resolvedTheme } = useTheme();
  return <output role="status">{`${theme}/${resolvedTheme}`}</output>;
}

function renderTheme() {
  return render(
    <ThemeProvider>
      <Probe />
      <ThemeToggle />
    </ThemeProvider>,
  );
}

const rootClasses = () => [...document.documentElement.classList].filter((c) => c === "light" || c === "dark");
const state = () => screen.getByRole("status").textContent;

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = "";
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("ThemeProvider start-up", () => {
  it.each([
    { stored: null, systemDark: true, expected: "system/dark" },
    { stored: null, systemDark: false, expected: "system/light" },
    { stored: "dark", systemDark: false, expected: "dark/dark" },
    { stored: "light", systemDark: true, expected: "light/light" },
    { stored: "system", systemDark: true, expected: "system/dark" },
    { stored: "purple", systemDark: true, expected: "system/dark" },
  ])("stored $stored with a dark system $systemDark: $expected", ({ stored, systemDark, expected }) => {
    if (stored) localStorage.setItem(KEY, stored);
    fakeSystemScheme(systemDark);
    renderTheme();
    expect(state()).toBe(expected);
    expect(rootClasses()).toEqual([expected.split("/")[1]]);
  });
});

describe("following the system", () => {
  it("switches with the system while the choice is system, without reload", async () => {
    const system = fakeSystemScheme(true);
    renderTheme();
    system.set(false);
    expect(state()).toBe("system/light");
    expect(rootClasses()).toEqual(["light"]);
    const toggle = screen.getByRole("button", { name: "Toggle theme" });
    await waitFor(() => expect([...toggle.querySelectorAll("[data-icon]")].map((icon) => icon.getAttribute("data-icon"))).toEqual(["sun"]));
  });

  it("toggling from a dark system stores light and stops following the system", () => {
    const system = fakeSystemScheme(true);
    renderTheme();
    fireEvent.click(screen.getByRole("button", { name: "Toggle theme" }));
    expect(localStorage.getItem(KEY)).toBe("light");
    expect(state()).toBe("light/light");
    expect(system.listenerCount()).toBe(0);
    system.set(true);
    expect(rootClasses()).toEqual(["light"]);
  });

  it("a stored dark choice stays dark whatever the system does", () => {
    localStorage.setItem(KEY, "dark");
    const system = fakeSystemScheme(false);
    renderTheme();
    system.set(true);
    system.set(false);
    expect(state()).toBe("dark/dark");
    fireEvent.click(screen.getByRole("button", { name: "Toggle theme" }));
    expect(localStorage.getItem(KEY)).toBe("light");
    expect(rootClasses()).toEqual(["light"]);
  });
});

it("useTheme outside a provider fails with its message", () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  expect(() => render(<Probe />)).toThrow("useTheme must be used within a ThemeProvider");
});
