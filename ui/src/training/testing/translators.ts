import { buildResources, createTranslator } from "../../i18n/setup";

const modules = import.meta.glob<{ default: Record<string, unknown> }>("../../features/*/locales/*/*.json", { eager: true });

export const featureResources = buildResources(modules);

/** A translator over the feature tables, set to one language. */
export function translatorIn(language: "en" | "ar") {
  const translator = createTranslator(featureResources);
  translator.changeLanguage(language);
  return translator;
}
