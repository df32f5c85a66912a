import i18next, { type BackendModule, type i18n as I18n, type Resource, type ResourceKey } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";

export const LANGUAGE_STORAGE_KEY = "zelt-language";

export type LocaleModule = { default: Record<string, unknown> };

const LOCALE_PATH = /\/locales\/([^/]+)\/([^/]+)\.json$/;

/** Tables by language and namespace, from locales/<lang>/<namespace>.json modules. */
export function buildResources(modules: Record<string, LocaleModule>): Resource {
  const resources: Resource = {};
  for (const [path, module] of Object.entries(modules)) {
    const match = LOCALE_PATH.exec(path);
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

/** Answers one table, or nothing when that language has no such file. */
export type TextLoader = (language: string, namespace: string) => Promise<ResourceKey | undefined>;

/** A loader over on-demand locales/<lang>/<namespace>.json imports. */
export function textLoader(imports: Record<string, () => Promise<LocaleModule>>): TextLoader {
  const byKey = new Map<string, () => Promise<LocaleModule>>();
  for (const [path, load] of Object.entries(imports)) {
    const match = LOCALE_PATH.exec(path);
    if (match) byKey.set(`${match[1]}/${match[2]}`, load);
  }
  return async (language, namespace) => {
    const load = byKey.get(`${language}/${namespace}`);
    return load ? (await load()).default : undefined;
  };
}

function backendOf(load: TextLoader): BackendModule {
  return {
    type: "backend",
    init() {},
    read(language, namespace, callback) {
      // A language the interface does not have (en-US, fr) gets no table, not
      // an empty one: an empty one would count as that language being
      // translated, and views would draw keys while English is still on its way.
      load(language, namespace).then(
        (table) => callback(null, table ?? null),
        (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
      );
    },
  };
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
// first probe; this one treats any refusal as "nothing stored".
const storedChoice = {
  name: "zeltStoredChoice",
  lookup(): string | undefined {
    try {
      const stored = window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
      // A stored code that names no language (an older run kept "C") counts as nothing stored.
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

export interface TranslatorOptions {
  /** Fetches the tables `resources` lacks; views wait (suspend) until theirs are in. */
  load?: TextLoader;
  /** Namespaces to fetch at once, beside those given in `resources`. */
  preload?: string[];
}

/**
 * A fresh, fully initialised translator. Detection reads the stored choice
 * first, then the system's preferred languages; any code is accepted, and
 * the chain (code, base language, English) supplies what a language lacks.
 * Without a loader every table is in `resources` and nothing ever waits.
 */
export function buildTranslator(resources: Resource, options: TranslatorOptions = {}): I18n {
  const instance = i18next.createInstance();
  const detector = new LanguageDetector();
  detector.addDetector(storedChoice);
  detector.addDetector(systemLanguages);
  instance.use(detector).use(initReactI18next);
  if (options.load) instance.use(backendOf(options.load));
  void instance.init({
    resources,
    partialBundledLanguages: Boolean(options.load),
    fallbackLng: "en",
    defaultNS: "common",
    ns: [...namespacesOf(resources), ...(options.preload ?? [])],
    fallbackNS: false,
    supportedLngs: false,
    initAsync: false,
    interpolation: { escapeValue: false },
    detection: {
      order: [storedChoice.name, systemLanguages.name],
      caches: [storedChoice.name],
    },
    react: { useSuspense: Boolean(options.load) },
    returnNull: false,
  });
  return instance;
}
