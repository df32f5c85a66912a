/**
 * Reads an AI answer that should be JSON: fenced code markers are removed
 * (a "```json" marker first, then bare "```", each with one line break after
 * it), the rest is trimmed and parsed. Throws when it is not JSON.
 */
export function cleanAiJson(reply: string): string {
  return reply
    .replace(/```json(?:\r?\n)?/g, "")
    .replace(/```(?:\r?\n)?/g, "")
    .trim();
}

export function parseAiJson(reply: string): unknown {
  return JSON.parse(cleanAiJson(reply));
}
