import type { i18n as I18n } from "i18next";

/** What the content pickers need of the translator: its language and nested look-ups. */
export type ContentTranslator = Pick<I18n, "language" | "t">;

/** The interface speaks the content's own language (English) or has none set. */
export function speaksContentLanguage(translator: ContentTranslator): boolean {
  return !translator.language || translator.language === "en";
}

/** The translated object under a key, or null when the table has none there. */
export function translatedObject(translator: ContentTranslator, ns: string, key: string): Record<string, unknown> | null {
  const found: unknown = translator.t(key, { ns, returnObjects: true, defaultValue: null });
  return typeof found === "object" && found !== null && !Array.isArray(found) ? (found as Record<string, unknown>) : null;
}
