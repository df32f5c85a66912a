import { describe, expect, it } from "vitest";

type Table = Record<string, string>;
const tables = import.meta.glob<{ default: Table }>("../features/{encryption,vault,passwordGenerator,passwordChecker}/locales/*/*.json", {
  eager: true,
});

function table(language: string, namespace: string): Table {
  const entry = Object.entries(tables).find(([path]) => path.endsWith(`/locales/${language}/${namespace}.json`));
  if (!entry) throw new Error(`no ${language} table for ${namespace}`);
  return entry[1].default;
}

const PLURAL = /_(zero|one|two|few|many|other)$/;
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("tool namespaces", () => {
  it.each([
    ["encryption", 37],
    ["vault", 87],
    ["passwordGenerator", 33],
    ["passwordChecker", 52],
    ["attackNarrative", 9],
  ])("%s has the same %i keys and placeholders in both languages", (namespace, count) => {
    const en = table("en", namespace);
    const ar = table("ar", namespace);
    const bare = Object.keys(ar).filter((key) => !PLURAL.test(key));
    expect(bare.sort()).toEqual(Object.keys(en).sort());
    expect(Object.keys(en)).toHaveLength(count);
    for (const [key, text] of Object.entries(en)) {
      expect(ar[key]?.trim(), key).toBeTruthy();
      expect(placeholders(ar[key]), key).toEqual(placeholders(text));
    }
    // Arabic plural forms belong to a bare key and carry nothing it lacks.
    for (const key of Object.keys(ar).filter((k) => PLURAL.test(k))) {
      const base = key.replace(PLURAL, "");
      expect(en[base], key).toBeDefined();
      for (const name of placeholders(ar[key])) expect(placeholders(en[base]), key).toContain(name);
    }
  });

  it("writes no digit range inside Arabic text", () => {
    for (const [path, module] of Object.entries(tables)) {
      if (!path.includes("/ar/")) continue;
      for (const [key, text] of Object.entries(module.default)) expect(text, key).not.toMatch(/\d\s*-\s*\d/);
    }
  });
});
