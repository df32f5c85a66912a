const ARABIC_BLOCK = /[\u0600-\u06FF]/;

/** One Arabic letter is enough: mixed texts are laid out right to left. */
export function isArabicText(text: string): boolean {
  return ARABIC_BLOCK.test(text);
}

export function textDirection(text: string): "rtl" | "ltr" {
  return isArabicText(text) ? "rtl" : "ltr";
}

const LRI = "\u2066";
const FSI = "\u2068";
const PDI = "\u2069";

/**
 * An address, e-mail address, file name or code placed into a sentence: kept
 * whole and left to right, so "https://" never reads "//:https" in Arabic.
 */
export function isolateLtr(value: string): string {
  return value ? `${LRI}${value}${PDI}` : value;
}

/** A value of either script (the user's own text) placed into a sentence, in its own direction. */
export function isolate(value: string): string {
  return value ? `${FSI}${value}${PDI}` : value;
}
