import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderPage } from "@/testing/renderPage";
import { ThemeToggle } from "@/theme/ThemeToggle";
import { AuthLayout } from "./AuthLayout";

const pictures = (container: HTMLElement) =>
  [...container.querySelectorAll("img")].map((img) => img.getAttribute("src")).filter((src) => src !== "/icon.png");
const opaque = (container: HTMLElement) =>
  [...container.querySelectorAll("img.opacity-100")].map((img) => img.getAttribute("src")).filter((src) => src !== "/icon.png");

describe("AuthLayout", () => {
  it("fetches only the shown theme's background first, the other once the window is idle", async () => {
    vi.useFakeTimers();
    try {
      localStorage.setItem("zelt-ui-theme", "light");
      const { container } = renderPage("/login", <AuthLayout>form</AuthLayout>);
      expect(pictures(container)).toEqual(["/Background.png"]);
      await act(async () => {
        window.dispatchEvent(new Event("load"));
        await vi.advanceTimersByTimeAsync(2500);
      });
      expect(pictures(container)).toEqual(["/Background.png", "/Background_dark_mode..png"]);
    } finally {
      vi.useRealTimers();
      localStorage.removeItem("zelt-ui-theme");
    }
  });

  it("cross-fades between the two pictures when the theme changes, both kept in place", async () => {
    vi.useFakeTimers();
    try {
      localStorage.setItem("zelt-ui-theme", "light");
      const { container } = renderPage(
        "/login",
        <>
          <ThemeToggle />
          <AuthLayout>form</AuthLayout>
        </>,
      );
      await act(async () => {
        window.dispatchEvent(new Event("load"));
        await vi.advanceTimersByTimeAsync(2500);
      });
      expect(opaque(container)).toEqual(["/Background.png"]);
      fireEvent.click(screen.getByRole("button", { name: "Toggle theme" }));
      expect(pictures(container)).toEqual(["/Background.png", "/Background_dark_mode..png"]);
      expect(opaque(container)).toEqual(["/Background_dark_mode..png"]);
      for (const img of container.querySelectorAll("img:not([src='/icon.png'])")) expect(img.className).toContain("transition-opacity");
    } finally {
      vi.useRealTimers();
      localStorage.removeItem("zelt-ui-theme");
    }
  });
});
