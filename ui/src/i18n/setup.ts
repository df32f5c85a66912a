import i18next, { type i18n as I18n, type Resource } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";

export const LANGUAGE_STORAGE_KEY = "zelt-language";

type LocaleModule = { default: Record<string, unknown> };

// Every locales/<lang>/<namespace>.json, the shared ones here and each feature's
// own, is picked up here: a page adds its texts by dropping files in.
const localeModules = import.meta.glob<LocaleModule>(["./locales/*/*.json", "../features/*/locales/*/*.json"], {
  eager: true,
});

export function buildResources(modules: Record<string, LocaleModule>): Resource {
  const resources: Resource = {};
  for (const [path, module] of Object.entries(modules)) {
    const match = /\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (!match) continue;
    const [, language, namespace] = match;
    resources[language] ??= {};
    resources[language][namespace] = module.default;
  }
  return resources;
}

export function namespacesOf(resources: Resource): string[] {
  const names = new Set<string>();
  for (const bundle of Object.values(resources)) for (const ns of Object.keys(bundle)) names.add(ns);
  return [...names].sort();
}

// The system reports "C" or "POSIX" (or nothing usable) when no locale is set:
// those name no language, so they are no candidate and never get stored.
const NOT_LANGUAGES = new Set(["c", "posix", "und"]);

export function isLanguageCode(code: string): boolean {
  if (NOT_LANGUAGES.has(code.split(/[-_]/)[0].toLowerCase())) return false;
  try {
    return Intl.getCanonicalLocales(code).length === 1;
  } catch {
    return false;
  }
}

// The stock local-storage lookup throws when storage refuses access after its
// first probe; this one treats any refusal as "nothing stored". A stored code
// that names no language (an older run kept "C") counts as nothing stored.
const storedChoice = {
  name: "zeltStoredChoice",
  lookup(): string | undefined {
    try {
      const stored = window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
      return stored !== null && isLanguageCode(stored) ? stored : undefined;
    } catch {
      return undefined;
    }
  },
  cacheUserLanguage(language: string): void {
    try {
      window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
    } catch {
      // Not remembered across runs; the language still applies now.
    }
  },
};

const systemLanguages = {
  name: "zeltSystemLanguages",
  lookup(): string[] {
    const { languages, language } = window.navigator;
    return [...(languages ?? []), language].filter((code) => typeof code === "string" && isLanguageCode(code));
  },
};

/** Every translation file of the interface, by language and namespace. */
export const bundledResources: Resource = buildResources(localeModules);

/**
 * A fresh, fully initialised translator. Detection reads the stored choice
 * first, then the system's preferred languages; any language code is accepted,
 * and the chain (code, base language, English) supplies what a language lacks.
 */
export function createTranslator(resources: Resource = bundledResources): I18n {
  const instance = i18next.createInstance();
  const detector = new LanguageDetector();
  detector.addDetector(storedChoice);
  detector.addDetector(systemLanguages);
  instance
    .use(detector)
    .use(initReactI18next)
    .init({
      resources,
      fallbackLng: "en",
      defaultNS: "common",
      ns: namespacesOf(resources),
      fallbackNS: false,
      supportedLngs: false,
      initAsync: false,
      interpolation: { escapeValue: false },
      detection: {
        order: [storedChoice.name, systemLanguages.name],
        caches: [storedChoice.name],
      },
      react: { useSuspense: false },
      returnNull: false,
    });
  return instance;
}

const i18n = createTranslator();

export default i18n;
