import { act } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderPage } from "@/testing/renderPage";
import { AuthLayout } from "./AuthLayout";

const pictures = (container: HTMLElement) =>
  [...container.querySelectorAll("img")].map((img) => img.getAttribute("src")).filter((src) => src !== "/icon.png");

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
});
