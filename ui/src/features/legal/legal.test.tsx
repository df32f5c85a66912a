import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, screen, within } from "@testing-library/react";
import type { User } from "firebase/auth";
import { useAuthStore } from "@/stores/authStore";
import { renderPage } from "@/testing/renderPage";
import PrivacyPage from "./PrivacyPage";
import TermsPage from "./TermsPage";

beforeEach(() => {
  window.__ZELT_CONFIG__ = { provider: { name: "Acme Safety Ltd", supportEmail: "help@acme.example" } };
});
afterEach(() => {
  cleanup();
  delete window.__ZELT_CONFIG__;
  useAuthStore.setState({ user: null });
});

describe("terms and privacy", () => {
  it.each([
    ["terms", "/terms", <TermsPage />],
    ["privacy", "/privacy", <PrivacyPage />],
  ])("%s name the configured provider and support address", (_name, path, page) => {
    renderPage(path, page);
    expect(screen.getAllByText(/Acme Safety Ltd/).length).toBeGreaterThan(1);
    expect(screen.getByText(/help@acme\.example/)).toBeTruthy();
    expect(screen.getByTestId("contact-support").getAttribute("href")).toBe("mailto:help@acme.example");
  });

  it.each([
    [null, "/register", "Back to App", "/"],
    [{ uid: "u1" } as User, "/dashboard", "Back to Dashboard", "/dashboard"],
  ])("lead back by who is signed in (%o)", (user, back, label, home) => {
    useAuthStore.setState({ user });
    renderPage("/terms", <TermsPage />);
    const link = screen.getByTestId("legal-back");
    expect(link.getAttribute("href")).toBe(back);
    expect(link.textContent).toBe(label);
    expect(screen.getByRole("link", { name: "ZELT" }).getAttribute("href")).toBe(home);
  });

  it("shows privacy's first three items with their labels in bold, in Arabic too", () => {
    renderPage("/privacy", <PrivacyPage />, { language: "ar" });
    const bold = [...document.querySelectorAll("li strong")].map((node) => node.textContent);
    expect(bold).toEqual(["معلومات الحساب:", "بيانات الاستخدام:", "معلومات الجهاز:"]);
    expect(within(screen.getByTestId("legal-page")).getByRole("heading", { level: 1 }).textContent).toBe("سياسة الخصوصية");
  });
});
