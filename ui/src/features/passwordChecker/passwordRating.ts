import type { TFunction } from "i18next";

export interface PasswordChecks {
  length: boolean;
  uppercase: boolean;
  lowercase: boolean;
  number: boolean;
  special: boolean;
}

// Lengths count UTF-16 code units, as the page's field does.
export function passwordChecks(password: string): PasswordChecks {
  return {
    length: password.length >= 12,
    uppercase: /[A-Z]/.test(password),
    lowercase: /[a-z]/.test(password),
    number: /[0-9]/.test(password),
    special: /[^A-Za-z0-9]/.test(password),
  };
}

export function characterPoolSize(checks: PasswordChecks): number {
  return (checks.uppercase ? 26 : 0) + (checks.lowercase ? 26 : 0) + (checks.number ? 10 : 0) + (checks.special ? 32 : 0);
}

export function entropyBits(password: string): number {
  const pool = characterPoolSize(passwordChecks(password));
  return password.length > 0 && pool > 0 ? password.length * Math.log2(pool) : 0;
}

export type FeedbackKey =
  | "feedbackAddUppercase"
  | "feedbackAddLowercase"
  | "feedbackAddNumbers"
  | "feedbackAddSpecial"
  | "feedbackMakeLonger"
  | "feedbackMixCharacters"
  | "feedbackVeryStrong";

export interface Rating {
  /** 0-9, shown against 8 */
  score: number;
  feedback: FeedbackKey[];
}

export function ratePassword(password: string): Rating {
  if (password === "") return { score: 0, feedback: [] };
  const checks = passwordChecks(password);
  const feedback: FeedbackKey[] = [];
  const n = password.length;
  let score = (n > 0 ? 1 : 0) + (n >= 8 ? 1 : 0) + (n >= 12 ? 1 : 0) + (n >= 16 ? 1 : 0);
  if (checks.uppercase) score += 1;
  else feedback.push("feedbackAddUppercase");
  if (checks.lowercase) score += 1;
  else feedback.push("feedbackAddLowercase");
  if (checks.number) score += 1;
  else feedback.push("feedbackAddNumbers");
  if (checks.special) score += 2;
  else feedback.push("feedbackAddSpecial");
  if (n >= 1 && n <= 11) feedback.push("feedbackMakeLonger");
  if (/^[A-Za-z]+$/.test(password) || /^[0-9]+$/.test(password)) {
    score = Math.min(score, 2);
    feedback.push("feedbackMixCharacters");
  }
  if (feedback.length === 0) feedback.push("feedbackVeryStrong");
  return { score, feedback };
}

export type StrengthBand = "weak" | "fair" | "good" | "excellent";

export function strengthBand(password: string, score: number): StrengthBand {
  if (password === "" || score <= 2) return "weak";
  if (score <= 4) return "fair";
  if (score <= 6) return "good";
  return "excellent";
}

export const BAND_LABEL_KEY: Record<StrengthBand, string> = {
  weak: "strengthWeak",
  fair: "strengthFair",
  good: "strengthGood",
  excellent: "strengthExcellent",
};

export type CrackColour = "red" | "orange" | "amber" | "yellow" | "green" | "purple" | "indigo";
export type CrackIcon = "zap" | "timer" | "clock" | "hourglass" | "calendar" | "shield" | "crown" | "infinity";

export interface CrackTime {
  value: string;
  colour: CrackColour;
  icon: CrackIcon;
}

const GUESSES_PER_SECOND = 10_000_000_000;

export function crackSeconds(entropy: number): number {
  return 2 ** Math.min(entropy, 1024) / GUESSES_PER_SECOND;
}

export function estimateCrackTime(entropy: number, t: TFunction | ((key: string) => string)): CrackTime {
  const seconds = crackSeconds(entropy);
  const atLeastOne = (n: number) => Math.max(1, Math.round(n));
  if (seconds < 1) return { value: t("crackInstant"), colour: "red", icon: "zap" };
  if (seconds < 60) return { value: `${atLeastOne(seconds)}s`, colour: "orange", icon: "timer" };
  if (seconds < 3600) return { value: `${atLeastOne(seconds / 60)}m`, colour: "amber", icon: "clock" };
  if (seconds < 86_400) return { value: `${atLeastOne(seconds / 3600)}h`, colour: "yellow", icon: "hourglass" };
  if (seconds < 31_536_000) return { value: `${atLeastOne(seconds / 86_400)}d`, colour: "green", icon: "calendar" };
  if (seconds < 3_153_600_000) return { value: t("crackYears"), colour: "green", icon: "shield" };
  if (seconds < 315_360_000_000) return { value: t("crackCenturies"), colour: "purple", icon: "crown" };
  return { value: t("crackForever"), colour: "indigo", icon: "infinity" };
}

export function entropySentenceKey(entropy: number): string {
  if (entropy >= 80) return "entropyExcellent";
  if (entropy >= 60) return "entropyGood";
  if (entropy >= 40) return "entropyFair";
  return "entropyWeak";
}

export interface PasswordTraits {
  length: number;
  hasUppercase: boolean;
  hasLowercase: boolean;
  hasNumbers: boolean;
  hasSpecial: boolean;
  entropy: number;
  score: number;
  crackTime: string;
}
