import { answerLanguageWord } from "@/lib/answerLanguage";
import type { PasswordTraits } from "./passwordRating";

export type NarrativeLabel = "ASSESSMENT" | "ATTACK" | "RESULT" | "TIP";
export const NARRATIVE_LABELS: readonly NarrativeLabel[] = ["ASSESSMENT", "ATTACK", "RESULT", "TIP"];

export interface NarrativeLine {
  label: NarrativeLabel;
  content: string;
}

export const NARRATIVE_SYSTEM_PROMPT =
  "You are a dramatic hacker character for cybersecurity education. Write exactly 4 labeled lines. Each line is ONE complete, grammatically correct sentence. No markdown. No trailing off. Write in the same language as the prompt.";

export const NARRATIVE_OPTIONS = { systemPrompt: NARRATIVE_SYSTEM_PROMPT, temperature: 0.5, maxTokens: 250 };

/** A new narrative is asked only when one of these changes (or the language does). */
export function narrativeRunKey(traits: PasswordTraits): string {
  return [traits.length, traits.entropy, traits.score].join("-");
}

function traitWords(traits: PasswordTraits): string {
  const words = [
    traits.hasUppercase && "uppercase",
    traits.hasLowercase && "lowercase",
    traits.hasNumbers && "numbers",
    traits.hasSpecial && "special chars",
  ].filter(Boolean);
  return words.length ? words.join(", ") : "none";
}

function levelWord(score: number): string {
  if (score >= 7) return "very strong";
  if (score >= 5) return "moderate";
  if (score >= 3) return "weak";
  return "very weak";
}

/** The request carries the traits only, never the password. */
export function buildNarrativePrompt(traits: PasswordTraits, language: string): string {
  return [
    `You are a dramatic hacker. Respond ONLY in ${answerLanguageWord(language)}. Be theatrical but clear.`,
    "",
    `Password info (do NOT guess it): ${traits.length} chars, ${traitWords(traits)}, entropy ${Math.round(traits.entropy)} bits, score ${traits.score}/8 (${levelWord(traits.score)}), crack time: ${traits.crackTime}.`,
    "",
    "RULES:",
    "- Write exactly 4 lines, each starting with the label and colon shown below",
    "- Each line must be exactly ONE complete sentence with proper grammar — do NOT trail off or end mid-sentence",
    '- Use simple, direct language. No metaphors about "fury" or "biting symbols"',
    "- No markdown, no bold, no bullets, no extra lines",
    "- The TIP must give a specific, practical password improvement suggestion in plain language",
    "",
    "ASSESSMENT: <one complete sentence about the password's strength>",
    "ATTACK: <one complete sentence about your hacking method>",
    "RESULT: <one complete sentence about whether you succeeded>",
    "TIP: <one complete sentence with a clear recommendation>",
  ].join("\n");
}

const ENDS_SENTENCE = /[.!?]$/;
const CONNECTIVES = [" and", " or", " but", " with", " by", " using", " through"];

/** Mends a line the model cut off mid-sentence. */
export function completeSentence(line: string): string {
  let text = line.trim();
  if (ENDS_SENTENCE.test(text)) return text;
  const lastStop = Math.max(text.lastIndexOf("."), text.lastIndexOf("!"), text.lastIndexOf("?"));
  if (lastStop > text.length * 0.4) return text.slice(0, lastStop + 1);
  for (const word of CONNECTIVES) {
    const at = text.lastIndexOf(word);
    if (at > text.length * 0.5) {
      text = `${text.slice(0, at)}.`;
      break;
    }
  }
  return ENDS_SENTENCE.test(text) ? text : `${text}.`;
}

const ANY_LABEL = NARRATIVE_LABELS.join("|");

export function parseAttackNarrative(answer: string): NarrativeLine[] {
  const text = answer.replaceAll("**", "");
  const lines: NarrativeLine[] = [];
  for (const label of NARRATIVE_LABELS) {
    const pattern = new RegExp(`${label}\\s*[:.]\\s*([\\s\\S]+?)(?=(?:${ANY_LABEL})\\s*[:.]|$)`, "i");
    const match = pattern.exec(text);
    if (!match) continue;
    const content = completeSentence(
      match[1]
        .replace(/\n{2,}/g, " ")
        .replace(/\n/g, " ")
        .trim(),
    );
    if (content.length > 5) lines.push({ label, content });
  }
  if (lines.length > 0) return lines;
  return text
    .split(/(?<=[.!?])\s+/)
    .filter((piece) => piece.trim().length > 10)
    .slice(0, 4)
    .map((piece, i) => ({ label: NARRATIVE_LABELS[i], content: piece.trim() }));
}
