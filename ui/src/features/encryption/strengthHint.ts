export type StrengthHint = "tooShort" | "gettingBetter" | "superStrong";

/** A hint only: by length in characters, it blocks nothing. */
export function strengthHint(password: string): StrengthHint | null {
  if (password === "") return null;
  if (password.length < 6) return "tooShort";
  if (password.length < 10) return "gettingBetter";
  return "superStrong";
}
