const ARABIC_BLOCK = /[\u0600-\u06FF]/;

/** One Arabic letter is enough: mixed texts are laid out right to left. */
export function isArabicText(text: string): boolean {
  return ARABIC_BLOCK.test(text);
}

export function textDirection(text: string): "rtl" | "ltr" {
  return isArabicText(text) ? "rtl" : "ltr";
}
