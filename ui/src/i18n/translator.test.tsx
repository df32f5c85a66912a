import { Suspense } from "react";
import { render, screen } from "@testing-library/react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LANGUAGE_STORAGE_KEY, buildTranslator, textLoader, type TextLoader } from "./translator";

// Fresh each time: the translator files fetched tables into the object it is given.
const shared = () => ({ en: { common: { or: "or" } }, ar: { common: { or: "أو" } } });
const tables: Record<string, Record<string, unknown>> = {
  "en/vault": { title: "Vault" },
  "ar/vault": { title: "الخزنة" },
};

function countingLoader() {
  const asked: string[] = [];
  let release = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  const load: TextLoader = async (language, namespace) => {
    asked.push(`${language}/${namespace}`);
    if (held) await gate;
    return tables[`${language}/${namespace}`];
  };
  let held = false;
  return { load, asked, hold: () => (held = true), release };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("textLoader", () => {
  it("finds a table by language and namespace and answers nothing for others", async () => {
    const load = textLoader({
      "../features/vault/locales/ar/vault.json": async () => ({ default: { title: "الخزنة" } }),
      "../features/vault/README.md": async () => ({ default: {} }),
    });
    expect(await load("ar", "vault")).toEqual({ title: "الخزنة" });
    expect(await load("en", "vault")).toBeUndefined();
    expect(await load("ar", "quiz")).toBeUndefined();
  });
});

describe("a translator that fetches tables on demand", () => {
  it("has the shared tables at once and a feature's only once asked for", async () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "ar");
    const { load, asked } = countingLoader();
    const i18n = buildTranslator(shared(), { load });
    expect(i18n.t("or")).toBe("أو");
    expect(i18n.hasLoadedNamespace("vault")).toBe(false);
    expect(asked).toEqual([]);

    await i18n.loadNamespaces("vault");
    expect(i18n.t("vault:title")).toBe("الخزنة");
    // The language and its fallback, never the shared tables again.
    expect(asked.sort()).toEqual(["ar/vault", "en/vault"]);
  });

  it("fetches the preloaded namespaces at start", async () => {
    const { load, asked } = countingLoader();
    const i18n = buildTranslator(shared(), { load, preload: ["vault"] });
    await vi.waitFor(() => expect(i18n.hasLoadedNamespace("vault")).toBe(true));
    expect(asked).toContain("en/vault");
    expect(i18n.t("vault:title")).toBe("Vault");
  });

  it("announces a new language only once the tables in use are there in it", async () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "en");
    const load: TextLoader = async (language, namespace) => tables[`${language}/${namespace}`];
    const i18n = buildTranslator(shared(), { load });
    await i18n.loadNamespaces("vault");
    const seen: string[] = [];
    i18n.on("languageChanged", () => seen.push(i18n.t("vault:title")));
    await i18n.changeLanguage("ar");
    expect(seen).toEqual(["الخزنة"]);
  });

  it("lets a view wait for its tables instead of showing their keys", async () => {
    // The system asks for en-US, which has no tables: the view waits for English.
    const { load, hold, release } = countingLoader();
    hold();
    const i18n = buildTranslator(shared(), { load });
    function Title() {
      const { t } = useTranslation("vault");
      return <h1>{t("title")}</h1>;
    }
    render(
      <I18nextProvider i18n={i18n}>
        <Suspense fallback={<p>waiting</p>}>
          <Title />
        </Suspense>
      </I18nextProvider>,
    );
    expect(screen.getByText("waiting")).toBeTruthy();
    release();
    expect(await screen.findByRole("heading", { name: "Vault" })).toBeTruthy();
    expect(screen.queryByText("title")).toBeNull();
  });

  it("falls back to English for a language the interface lacks", async () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, "fr-FR");
    const { load } = countingLoader();
    const i18n = buildTranslator(shared(), { load });
    await i18n.loadNamespaces("vault");
    expect(i18n.t("vault:title")).toBe("Vault");
  });
});
