import type { TFunction } from "i18next";

/** A list of texts from the translations, or the given defaults when it yields none. */
export function textList(t: TFunction, key: string, defaults: readonly string[]): readonly string[] {
  const found: unknown = t(key, { returnObjects: true, defaultValue: null });
  if (Array.isArray(found)) {
    const texts = found.filter((item): item is string => typeof item === "string" && item !== "");
    if (texts.length > 0) return texts;
  }
  return defaults;
}

export function pickOne<T>(items: readonly T[], random: () => number = Math.random): T {
  return items[Math.floor(random() * items.length)];
}
