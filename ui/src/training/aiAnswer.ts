// Strict readers for fields of an AI answer: a value counts only when it has
// the expected JSON type, anything else takes the caller's default.

export type AiObject = Record<string, unknown>;

export class MalformedAiAnswer extends Error {
  constructor(message: string) {
    super(message);
    this.name = "MalformedAiAnswer";
  }
}

export function isAiObject(value: unknown): value is AiObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The answer as one JSON object; anything else is malformed. */
export function requireAiObject(value: unknown): AiObject {
  if (!isAiObject(value)) throw new MalformedAiAnswer("The answer is not a JSON object");
  return value;
}

/** A non-empty text, else the fallback. */
export function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

/**
 * A JSON boolean, or the text "true" or "false" (any letter case, blanks around
 * it ignored), which models often write for one; anything else gives the fallback.
 */
export function booleanOr(value: unknown, fallback: boolean): boolean {
  if (typeof value === "boolean") return value;
  if (typeof value !== "string") return fallback;
  const word = value.trim().toLowerCase();
  return word === "true" ? true : word === "false" ? false : fallback;
}

/** A finite number, else the fallback. */
export function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/** The non-empty texts of a list; a missing or non-list value gives the fallback. */
export function textListOr(value: unknown, fallback: string[]): string[] {
  if (!Array.isArray(value)) return fallback;
  return value.filter((item): item is string => typeof item === "string" && item.trim() !== "");
}
