// The registration's password advice. Only the length rule is enforced by the form.

export interface PasswordRule {
  id: "length" | "uppercase" | "lowercase" | "number" | "symbol";
  /** key in the `components` namespace */
  textKey: string;
  test: (password: string) => boolean;
}

export const PASSWORD_SYMBOLS = "!@#$%^&*()_+-=[]{}|;:',.<>?";

export const MIN_PASSWORD_LENGTH = 12;

export const PASSWORD_RULES: readonly PasswordRule[] = [
  { id: "length", textKey: "passwordStrength.minLength", test: (p) => [...p].length >= MIN_PASSWORD_LENGTH },
  { id: "uppercase", textKey: "passwordStrength.uppercase", test: (p) => /[A-Z]/.test(p) },
  { id: "lowercase", textKey: "passwordStrength.lowercase", test: (p) => /[a-z]/.test(p) },
  { id: "number", textKey: "passwordStrength.number", test: (p) => /[0-9]/.test(p) },
  { id: "symbol", textKey: "passwordStrength.special", test: (p) => [...p].some((c) => PASSWORD_SYMBOLS.includes(c)) },
];

export type StrengthBand = "weak" | "fair" | "good" | "strong" | "veryStrong";

export interface PasswordStrength {
  met: number;
  percent: number;
  band: StrengthBand;
}

export function passwordStrength(password: string): PasswordStrength {
  const met = PASSWORD_RULES.filter((rule) => rule.test(password)).length;
  const percent = (met / PASSWORD_RULES.length) * 100;
  const band: StrengthBand =
    percent <= 20 ? "weak" : percent <= 40 ? "fair" : percent <= 60 ? "good" : percent <= 80 ? "strong" : "veryStrong";
  return { met, percent, band };
}
