// AI answers that should be JSON often arrive inside Markdown code fences.

/**
 * Drops every "```json" with one line feed after it, then every remaining
 * "```" with one line feed after it, and trims the rest.
 */
export function cleanAiJson(answer: string): string {
  return answer
    .replace(/```json\n?/g, "")
    .replace(/```\n?/g, "")
    .trim();
}

/** The cleaned answer parsed as JSON; throws a SyntaxError when it is not JSON. */
export function parseAiJson(answer: string): unknown {
  return JSON.parse(cleanAiJson(answer));
}
