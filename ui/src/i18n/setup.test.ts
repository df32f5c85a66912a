import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Resource } from "i18next";
import { LANGUAGE_STORAGE_KEY, bundledResources, createTranslator } from "./setup";
import enCommon from "./locales/en/common.json";
import enNav from "./locales/en/nav.json";
import enComponents from "./locales/en/components.json";
import arCommon from "./locales/ar/common.json";
import arNav from "./locales/ar/nav.json";
import arComponents from "./locales/ar/components.json";

function preferLanguages(languages: string[]): void {
  vi.spyOn(window.navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(window.navigator, "language", "get").mockReturnValue(languages[0] ?? "");
}

beforeEach(() => {
  localStorage.clear();
  preferLanguages(["en-US"]);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("language detection", () => {
  it.each([
    { stored: null, system: ["en-US", "ar"], language: "en-US" },
    { stored: null, system: ["fr-FR"], language: "fr-FR" },
    { stored: "ar", system: ["en-US"], language: "ar" },
    { stored: "ar-eg", system: ["en-US"], language: "ar-EG" },
    { stored: null, system: ["ar-eg", "en"], language: "ar-EG" },
    { stored: null, system: [], language: "en" },
    // No usable locale (LANG=C): English, and the system's word is not kept.
    { stored: null, system: ["c"], language: "en" },
    { stored: null, system: ["C", "POSIX", "c.utf-8", "ar"], language: "ar" },
    { stored: "C", system: ["fr-FR"], language: "fr-FR" },
  ])("stored $stored, system $system gives $language", ({ stored, system, language }) => {
    if (stored) localStorage.setItem(LANGUAGE_STORAGE_KEY, stored);
    preferLanguages(system);
    const i18n = createTranslator();
    expect(i18n.language).toBe(language);
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe(language);
  });

  it("goes on with the system languages when storage cannot be used", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    preferLanguages(["ar"]);
    expect(createTranslator().language).toBe("ar");
    setItem.mockRestore();
    expect(localStorage.length).toBe(0);
  });

  it("stores a changed language at once", async () => {
    const i18n = createTranslator();
    await i18n.changeLanguage("ar");
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ar");
    expect(i18n.t("or")).toBe("أو");
  });
});

describe("lookup", () => {
  const resources: Resource = {
    en: {
      common: { or: "or", greeting: "Hey, {{name}}!", pair: "{{a}} and {{b}}" },
      auth: { signIn: "Sign in", onlyEnglish: "English only", nested: { deep: "Deep" } },
    },
    ar: {
      common: { or: "أو", greeting: "مرحباً، {{name}}!", pair: "{{a}} و{{b}}" },
      auth: { signIn: "تسجيل الدخول" },
    },
  };

  function translatorIn(language: string) {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
    return createTranslator(resources);
  }

  it.each([
    // language, namespace of the view, key, expected
    ["en", "auth", "signIn", "Sign in"],
    ["ar", "auth", "signIn", "تسجيل الدخول"],
    ["ar-EG", "auth", "signIn", "تسجيل الدخول"],
    ["fr-FR", "auth", "signIn", "Sign in"],
    ["ar", "auth", "onlyEnglish", "English only"],
    ["ar", "auth", "nested.deep", "Deep"],
    ["en", "auth", "common:or", "or"],
    ["ar", "auth", "common:or", "أو"],
    // A bare key is looked up in the view's first namespace only.
    ["en", "auth", "or", "or"],
    ["en", "auth", "missingKey", "missingKey"],
    ["en", "auth", "common:missingKey", "missingKey"],
    ["en", "nowhere", "signIn", "signIn"],
  ])("%s, view namespace %s: %s -> %s", (language, namespace, key, expected) => {
    const t = translatorIn(language).getFixedT(null, namespace);
    expect(t(key)).toBe(expected);
  });

  it("does not fall through to common for a bare key of another namespace", () => {
    const t = translatorIn("ar").getFixedT(null, "auth");
    // "or" exists in common only: the bare key comes back as itself.
    expect(t("or")).toBe("or");
    expect(t("common:or")).toBe("أو");
  });

  it("uses common when no namespace is named", () => {
    expect(translatorIn("ar").t("or")).toBe("أو");
  });

  it("returns the default text for a missing key", () => {
    const t = translatorIn("ar").getFixedT(null, "auth");
    expect(t("modeLabel", { defaultValue: "Mode" })).toBe("Mode");
    expect(t("signIn", { defaultValue: "Mode" })).toBe("تسجيل الدخول");
  });

  it.each([
    [{ name: "Sara" }, "Hey, Sara!"],
    [{ name: 7 }, "Hey, 7!"],
    [{ name: "<b>x</b>" }, "Hey, <b>x</b>!"],
    [{}, "Hey, {{name}}!"],
  ])("placeholders: %j -> %s", (values, expected) => {
    expect(translatorIn("en").t("greeting", values)).toBe(expected);
  });

  it("fills several placeholders and leaves the unfilled one as written", () => {
    expect(translatorIn("ar").t("pair", { a: "1" })).toBe("1 و{{b}}");
  });

  it("returns whole records on request", () => {
    const t = translatorIn("en").getFixedT(null, "auth");
    expect(t("nested", { returnObjects: true })).toEqual({ deep: "Deep" });
  });
});

describe("shared namespaces", () => {
  function leaves(tree: unknown, prefix = ""): Map<string, string> {
    const found = new Map<string, string>();
    for (const [key, value] of Object.entries(tree as Record<string, unknown>)) {
      // Plural forms (Arabic has six) count as their base key.
      const path = (prefix ? `${prefix}.${key}` : key).replace(/_(zero|one|two|few|many|other)$/, "");
      if (typeof value === "string") found.set(path, value);
      else for (const [k, v] of leaves(value, path)) found.set(k, v);
    }
    return found;
  }
  const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

  it.each([
    ["common", enCommon, arCommon, 26],
    ["nav", enNav, arNav, 28],
    ["components", enComponents, arComponents, 19],
  ])("%s has the same keys and placeholders in both languages", (_name, en, ar, count) => {
    const english = leaves(en);
    const arabic = leaves(ar);
    expect([...arabic.keys()].sort()).toEqual([...english.keys()].sort());
    expect(english.size).toBe(count);
    for (const [key, text] of english) {
      expect(arabic.get(key)?.trim(), key).toBeTruthy();
      expect(placeholders(arabic.get(key)!), key).toEqual(placeholders(text));
    }
  });
});

describe("counts beside nouns", () => {
  it.each([
    ["en", 0, "Day Streak"],
    ["en", 1, "Day Streak"],
    ["ar", 0, "أيام متتالية"],
    ["ar", 1, "يوم متتالٍ"],
    ["ar", 2, "يومان متتاليان"],
    ["ar", 7, "أيام متتالية"],
    ["ar", 11, "يوماً متتالياً"],
    ["ar", 100, "يوم متتالٍ"],
  ])("%s: a streak of %i reads %s", async (language, count, text) => {
    const i18n = createTranslator();
    await i18n.changeLanguage(language);
    expect(i18n.t("nav:dayStreak", { count })).toBe(text);
  });
});

describe("every namespace on disk", () => {
  const english = bundledResources.en ?? {};
  const arabic = bundledResources.ar ?? {};
  // Content whose English lives in the feature's data table; only its
  // translation sits in the namespace (the features check it row by row).
  const TRANSLATED_CONTENT: Record<string, string> = { quiz: "questions.", phishing: "emails." };

  it("takes the features' own files as well as the shared ones", () => {
    expect(Object.keys(english)).toEqual(expect.arrayContaining(["common", "nav", "components", "auth"]));
  });

  it.each(Object.keys(english).sort())("%s has the same keys and placeholders in Arabic", (namespace) => {
    const walk = (tree: unknown, prefix = ""): [string, string][] =>
      Object.entries((tree ?? {}) as Record<string, unknown>).flatMap(([key, value]) =>
        typeof value === "string" ? [[prefix + key, value] as [string, string]] : walk(value, `${prefix}${key}.`),
      );
    // Plural forms differ by language (Arabic has six): compare the base keys.
    const base = (key: string) => key.replace(/_(zero|one|two|few|many|other)$/, "");
    const en = new Map(walk(english[namespace]).map(([key, text]) => [base(key), text]));
    // Arabic content rows (quiz questions, e-mails) are keyed apart from the English table.
    const content = TRANSLATED_CONTENT[namespace];
    const arabicRows = walk(arabic[namespace]).filter(([key]) => !content || !key.startsWith(content));
    const ar = new Map(arabicRows.map(([key, text]) => [base(key), text]));
    expect([...ar.keys()].sort()).toEqual([...en.keys()].sort());
    // Every placeholder Arabic uses must be one English has (a plural form may leave {{count}} out).
    const marks = (text: string) => new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]));
    for (const [key, text] of arabicRows)
      for (const mark of marks(text)) expect(marks(en.get(base(key)) ?? ""), `${namespace}:${key}`).toContain(mark);
    for (const [key, text] of en)
      if (!/_(zero|one|two)$/.test(key))
        expect([...marks(ar.get(key) ?? "")].filter((m) => m !== "count").sort(), `${namespace}:${key}`).toEqual(
          [...marks(text)].filter((m) => m !== "count").sort(),
        );
  });
});
