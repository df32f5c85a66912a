export const UPPERCASE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
export const LOWERCASE = "abcdefghijklmnopqrstuvwxyz";
export const DIGITS = "0123456789";
export const SYMBOLS = "!@#$%^&*()_+~`|}{[]:;?><,./-=";
/** i, l, L, I, the vertical bar, the backtick, o, O, 0 and 1 */
export const CONFUSING = /[ilLI|`oO01]/g;

export const MIN_LENGTH = 6;
export const MAX_LENGTH = 64;

export interface MakerOptions {
  length: number;
  uppercase: boolean;
  lowercase: boolean;
  digits: boolean;
  symbols: boolean;
  noConfusing: boolean;
}

export const DEFAULT_OPTIONS: MakerOptions = {
  length: 16,
  uppercase: true,
  lowercase: true,
  digits: true,
  symbols: false,
  noConfusing: true,
};

export const LENGTH_PRESETS = [
  { id: "easy", length: 8, emoji: "🔑", nameKey: "presetEasy" },
  { id: "good", length: 12, emoji: "🔐", nameKey: "presetGood" },
  { id: "strong", length: 16, emoji: "🛡️", nameKey: "presetStrong" },
  { id: "super", length: 24, emoji: "🚀", nameKey: "presetSuper" },
] as const;

/** The enabled sets in order, without the confusing characters when asked. */
export function characterPool(options: MakerOptions): string {
  let pool = "";
  if (options.uppercase) pool += UPPERCASE;
  if (options.lowercase) pool += LOWERCASE;
  if (options.digits) pool += DIGITS;
  if (options.symbols) pool += SYMBOLS;
  return options.noConfusing ? pool.replace(CONFUSING, "") : pool;
}

/** With every set off the lower-case set is switched back on. */
export function effectiveOptions(options: MakerOptions): MakerOptions {
  const anySet = options.uppercase || options.lowercase || options.digits || options.symbols;
  return anySet ? options : { ...options, lowercase: true };
}

export type RandomSource = (values: Uint32Array) => Uint32Array;

export const cryptoRandom: RandomSource = (values) => crypto.getRandomValues(values);

export function generatePassword(options: MakerOptions, random: RandomSource = cryptoRandom): string {
  const pool = characterPool(effectiveOptions(options));
  const values = random(new Uint32Array(options.length));
  let password = "";
  for (const value of values) password += pool[value % pool.length];
  return password;
}

export type StrengthBand = "superStrong" | "reallyStrong" | "prettyGood" | "tooWeak";

export const STRENGTH_LOOK: Record<StrengthBand, { emoji: string; width: string; colour: string }> = {
  superStrong: { emoji: "🚀", width: "100%", colour: "indigo" },
  reallyStrong: { emoji: "💪", width: "75%", colour: "emerald" },
  prettyGood: { emoji: "🙂", width: "50%", colour: "amber" },
  tooWeak: { emoji: "😟", width: "25%", colour: "red" },
};

/** Bits the options allow, from the set sizes alone (the password is not looked at). */
export function strengthBits(options: MakerOptions): number {
  let size = 0;
  if (options.uppercase) size += 26;
  if (options.lowercase) size += 26;
  if (options.digits) size += 10;
  if (options.symbols) size += 29;
  if (options.noConfusing) size -= 7;
  if (size <= 0) size = 26;
  return options.length * Math.log2(size);
}

export function strengthBand(bits: number): StrengthBand {
  if (bits >= 80) return "superStrong";
  if (bits >= 60) return "reallyStrong";
  if (bits >= 40) return "prettyGood";
  return "tooWeak";
}
