export type SentencePart = { text: string } | { slot: string };

/**
 * Splits a translated sentence at its "{{name}}" slots so a view can put a link or
 * bold text in each place without building markup from the translation.
 */
export function sentenceParts(sentence: string, slots: readonly string[]): SentencePart[] {
  const parts: SentencePart[] = [];
  const pattern = /\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g;
  let last = 0;
  for (let match = pattern.exec(sentence); match !== null; match = pattern.exec(sentence)) {
    const [whole, name] = match;
    if (!slots.includes(name)) continue;
    if (match.index > last) parts.push({ text: sentence.slice(last, match.index) });
    parts.push({ slot: name });
    last = match.index + whole.length;
  }
  if (last < sentence.length) parts.push({ text: sentence.slice(last) });
  return parts;
}
