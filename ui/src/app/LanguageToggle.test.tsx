import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";
import { LanguageToggle } from "./LanguageToggle";
import { useDirectionSync } from "./useDirectionSync";

function Frame() {
  useDirectionSync();
  const { t } = useTranslation("common");
  return (
    <>
      <LanguageToggle />
      <p data-testid="text">{t("goBack")}</p>
    </>
  );
}

function start(stored: string) {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, stored);
  const i18n = createTranslator();
  render(
    <I18nextProvider i18n={i18n}>
      <Frame />
    </I18nextProvider>,
  );
}

const root = document.documentElement;
const page = () => ({
  dir: root.dir,
  lang: root.lang,
  toggle: screen.getByRole("button").textContent,
  tooltip: screen.getByRole("button").title,
  text: screen.getByTestId("text").textContent,
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  root.removeAttribute("dir");
  root.lang = "en";
});

describe("direction and language of the page", () => {
  it.each([
    ["ar", { dir: "rtl", lang: "ar", toggle: "EN", tooltip: "English", text: "الرجوع" }],
    ["ar-EG", { dir: "ltr", lang: "ar-EG", toggle: "AR", tooltip: "العربية", text: "الرجوع" }],
    ["en-US", { dir: "ltr", lang: "en-US", toggle: "AR", tooltip: "العربية", text: "Go Back" }],
    ["fr-FR", { dir: "ltr", lang: "fr-FR", toggle: "AR", tooltip: "العربية", text: "Go Back" }],
  ])("stored %s", (stored, expected) => {
    start(stored);
    expect(page()).toEqual(expected);
  });

  it("from a regional Arabic code, one toggle gives ar and a second gives en", () => {
    start("ar-EG");
    fireEvent.click(screen.getByRole("button"));
    expect(page()).toEqual({ dir: "rtl", lang: "ar", toggle: "EN", tooltip: "English", text: "الرجوع" });
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ar");
    fireEvent.click(screen.getByRole("button"));
    expect(page()).toEqual({ dir: "ltr", lang: "en", toggle: "AR", tooltip: "العربية", text: "Go Back" });
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("en");
  });
});
