import { useLayoutEffect } from "react";
import { useTranslation } from "react-i18next";

/** Only the exact code "ar" turns the page right to left; a regional code keeps it left to right. */
export function applyLanguageToDocument(language: string): void {
  const root = document.documentElement;
  root.dir = language === "ar" ? "rtl" : "ltr";
  root.lang = language;
}

export function useDirectionSync(): void {
  const { i18n } = useTranslation();
  const language = i18n.language;
  // Before paint, so a stored "ar" is right to left from the first frame.
  useLayoutEffect(() => {
    if (language) applyLanguageToDocument(language);
  }, [language]);
}
