import { PHISHING_EMAILS, type PhishingEmail, type RedFlag } from "./phishingEmails";
import type { TrainingTier } from "../../training/tiers";
import { pickRandom } from "../../training/shuffle";
import { speaksContentLanguage, translatedObject, type ContentTranslator } from "../../training/translator";
import { MalformedAiAnswer, booleanOr, requireAiObject, textOr } from "../../training/aiAnswer";
import { parseAiJson } from "../../lib/aiJson";
import { completeChat as gatewayCompleteChat, type ChatMessage, type ChatOptions } from "../../services/aiGateway";

export type EmailKind = "phishing" | "legitimate";

function isRedFlagList(value: unknown): value is RedFlag[] {
  return Array.isArray(value) && value.every((flag) => typeof flag?.label === "string" && typeof flag?.description === "string");
}

/** The table e-mail in the interface language; senders and the verdict never change. */
export function localizeEmail(email: PhishingEmail, translator: ContentTranslator): PhishingEmail {
  if (speaksContentLanguage(translator)) return email;
  const translated = translatedObject(translator, "phishing", `emails.${email.id}`);
  if (!translated || typeof translated.subject !== "string") return email;
  return {
    ...email,
    subject: translated.subject,
    body: typeof translated.body === "string" ? translated.body : email.body,
    explanation: typeof translated.explanation === "string" ? translated.explanation : email.explanation,
    redFlags: isRedFlagList(translated.redFlags) ? translated.redFlags : email.redFlags,
  };
}

export function pickEmails(
  tier: TrainingTier,
  translator: ContentTranslator,
  count = 5,
  rows: readonly PhishingEmail[] = PHISHING_EMAILS,
): PhishingEmail[] {
  return pickRandom(
    rows.filter((row) => row.difficulty === tier),
    count,
  ).map((row) => localizeEmail(row, translator));
}

const TIER_DESCRIPTIONS: Record<TrainingTier, string> = {
  cadet:
    "Beginner level - obvious phishing with clear red flags like urgent language, misspelled domains, requests for passwords, too-good-to-be-true offers",
  analyst:
    "Intermediate level - more subtle phishing with realistic-looking sender addresses, professional formatting, but still contains identifiable red flags",
  operator:
    "Advanced level - highly sophisticated phishing that closely mimics real corporate communications, with only subtle tells like slight domain variations or unusual requests",
};

export const PHISHING_SYSTEM_PROMPT =
  "You are a cybersecurity training content generator. Generate realistic phishing emails for educational purposes only. Always return valid JSON only, no markdown formatting.";

export const PHISHING_CHAT_OPTIONS: ChatOptions = {
  systemPrompt: PHISHING_SYSTEM_PROMPT,
  temperature: 0.9,
  maxTokens: 1000,
};

const PLACEHOLDER_SENDER_EMAIL = "sender@example.com";

export function buildPhishingPrompt(tier: TrainingTier, kind: EmailKind, avoidSubjects: readonly string[]): string {
  const phishing = kind === "phishing";
  return [
    `Generate a ${phishing ? "PHISHING" : "LEGITIMATE SAFE"} email for a cybersecurity training exercise.`,
    "",
    `Difficulty tier: ${tier} - ${TIER_DESCRIPTIONS[tier]}`,
    avoidSubjects.length > 0 ? `Avoid these topics already used: ${avoidSubjects.join(", ")}` : "",
    "",
    `The email should be ${phishing ? "a phishing scam designed to trick people" : "a completely normal, safe email"}.`,
    "",
    "Return ONLY valid JSON in this exact format (no markdown, no code blocks):",
    "{",
    '  "sender": "Sender Name",',
    `  "senderEmail": "${PLACEHOLDER_SENDER_EMAIL}",`,
    '  "subject": "Email subject line",',
    '  "body": "Full email body text with realistic content, proper formatting, line breaks using \\n",',
    `  "isPhishing": ${phishing},`,
    `  "redFlags": ${phishing ? '[{"label": "Flag Name", "description": "Why this is suspicious"}, ...]' : "[]"},`,
    `  "explanation": "Brief explanation of why this email is ${phishing ? "dangerous and what the red flags are" : "safe and legitimate"}"`,
    "}",
    "",
    "Requirements:",
    "- Make it realistic and educational",
    `- ${phishing ? "Include 2-4 specific red flags that are identifiable" : "Show what a normal, safe email looks like for comparison"}`,
    "- Use realistic sender names and email addresses",
    `- ${phishing ? "The phishing should match the difficulty tier sophistication level" : "Make it clearly safe - no suspicious elements"}`,
    "- Body should be 3-5 sentences long",
  ].join("\n");
}

function aiEmailId(now: number, random: () => number): string {
  const suffix = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `ai-${now}-${suffix}`;
}

function readRedFlags(value: unknown): RedFlag[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new MalformedAiAnswer("redFlags is not a list");
  return value.map((flag: unknown) => {
    const item = flag !== null && typeof flag === "object" ? (flag as Record<string, unknown>) : {};
    return { label: textOr(item.label, "Red Flag"), description: textOr(item.description, "") };
  });
}

/** The e-mail of an AI reply; throws when the reply is not a readable e-mail. */
export function readPhishingEmail(
  reply: string,
  tier: TrainingTier,
  kind: EmailKind,
  now: number = Date.now(),
  random: () => number = Math.random,
): PhishingEmail {
  const answer = requireAiObject(parseAiJson(reply));
  return {
    id: aiEmailId(now, random),
    sender: textOr(answer.sender, "Unknown Sender"),
    senderEmail: textOr(answer.senderEmail, "unknown@example.com"),
    subject: textOr(answer.subject, "No Subject"),
    body: textOr(answer.body, ""),
    isPhishing: booleanOr(answer.isPhishing, kind === "phishing"),
    redFlags: readRedFlags(answer.redFlags),
    explanation: textOr(answer.explanation, ""),
    difficulty: tier,
  };
}

const FALLBACK_LINK_DOMAIN = "account-verify-secure.com";

export function fallbackPhishingEmail(tier: TrainingTier, now: number = Date.now()): PhishingEmail {
  return {
    id: `ai-fallback-${now}`,
    sender: "Security Team",
    senderEmail: "security@company-notices.com",
    subject: "Action Required: Verify Your Account",
    body: [
      "Dear User,",
      "",
      "We have detected unusual activity on your account. Please verify your identity immediately by clicking the link below.",
      "",
      `http://${FALLBACK_LINK_DOMAIN}/login`,
      "",
      "If you do not verify within 24 hours, your account will be suspended.",
      "",
      "Security Team",
    ].join("\n"),
    isPhishing: true,
    redFlags: [
      { label: "Urgency", description: "The email creates urgency by threatening account suspension within 24 hours." },
      { label: "Suspicious Link", description: `The URL "${FALLBACK_LINK_DOMAIN}" is not the official company domain.` },
    ],
    explanation: "This email uses urgency and a suspicious link to trick users into visiting a fake website.",
    difficulty: tier,
  };
}

export type CompleteChat = (messages: readonly ChatMessage[], options?: ChatOptions) => Promise<string>;

/**
 * One e-mail written by the AI gateway. A reply that cannot be read gives the
 * fixed fallback e-mail; a failed request is left to the caller.
 */
export async function generatePhishingEmail(
  tier: TrainingTier,
  avoidSubjects: readonly string[] = [],
  completeChat: CompleteChat = gatewayCompleteChat,
  random: () => number = Math.random,
): Promise<PhishingEmail> {
  const kind: EmailKind = random() > 0.3 ? "phishing" : "legitimate";
  const reply = await completeChat([{ role: "user", content: buildPhishingPrompt(tier, kind, avoidSubjects) }], PHISHING_CHAT_OPTIONS);
  try {
    return readPhishingEmail(reply, tier, kind, Date.now(), random);
  } catch (error) {
    console.error("Failed to parse AI phishing email:", error);
    return fallbackPhishingEmail(tier);
  }
}

export const PHISHING_TIER_EMOJI: Record<TrainingTier, string> = { cadet: "🔍", analyst: "🕵️", operator: "🎯" };

export const PHISHING_BANDS = [
  { from: 100, emoji: "🏆", titleKey: "masterDetective", colour: "amber" },
  { from: 80, emoji: "🌟", titleKey: "sharpEye", colour: "emerald" },
  { from: 60, emoji: "👍", titleKey: "goodInstincts", colour: "blue" },
  { from: 40, emoji: "💪", titleKey: "keepTraining", colour: "orange" },
  { from: 0, emoji: "📚", titleKey: "practiceMakesPerfect", colour: "red" },
] as const;

export const AI_ROUND_LENGTH = 5;
