import type { Detection, ScanStats } from "@/shell/commands";
import { answerLanguageWord } from "@/lib/answerLanguage";

export type ScanKind = "link" | "file";

export interface ScanAnalysisInput {
  target: string;
  status: string;
  stats: ScanStats;
  detections: Detection[];
  type: ScanKind;
}

export const SCAN_ANALYSIS_SYSTEM_PROMPT =
  "You are ZELT's AI security analyst. Explain scan results clearly and help users understand cybersecurity threats. Be friendly but accurate.";

export const SCAN_ANALYSIS_OPTIONS = {
  systemPrompt: SCAN_ANALYSIS_SYSTEM_PROMPT,
  temperature: 0.6,
  maxTokens: 800,
} as const;

const KEY_DETECTION_LIMIT = 5;

/** The input's identity: the card asks again only when this (or the language) changes. */
export function scanAnalysisKey(input: Pick<ScanAnalysisInput, "target" | "status" | "type">): string {
  return [input.target, input.status, input.type].join("-");
}

/** Up to five flagged engines, as written to the AI; the category test is case-sensitive on purpose. */
export function keyDetectionsText(detections: readonly Detection[]): string {
  const flagged = detections
    .filter((d) => d.category === "malicious" || d.category === "suspicious")
    .slice(0, KEY_DETECTION_LIMIT)
    .map((d) => `${d.engine}: ${d.result}`);
  return flagged.length > 0 ? flagged.join("\n") : "No threats detected";
}

export function buildScanAnalysisPrompt(input: ScanAnalysisInput, language: string): string {
  const word = answerLanguageWord(language);
  const { malicious, suspicious, harmless, undetected } = input.stats;
  const isLink = input.type === "link";
  return [
    `Analyze this ${isLink ? "URL" : "file"} scan result and explain it in simple terms for a non-expert user.`,
    "",
    `IMPORTANT: Write your entire response in ${word}.`,
    "",
    `${isLink ? "URL" : "File"}: ${input.target}`,
    `Status: ${input.status}`,
    `Detection Stats: ${malicious} malicious, ${suspicious} suspicious, ${harmless} harmless, ${undetected} undetected`,
    "Key Detections:",
    keyDetectionsText(input.detections),
    "",
    `Provide a brief, friendly analysis in ${word} in 3-4 short paragraphs:`,
    "1. What does this scan result mean in plain language?",
    "2. What is the risk level and should the user be worried?",
    "3. What specific actions should the user take?",
    "4. Any tips to stay safe?",
    "",
    `Keep it concise, use bullet points where helpful, and avoid technical jargon. Use emojis sparingly for emphasis. Write in ${word}.`,
  ].join("\n");
}
