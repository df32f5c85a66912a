import type { TrainingTier } from "../../training/tiers";
import { MalformedAiAnswer, booleanOr, requireAiObject, textOr } from "../../training/aiAnswer";
import { parseAiJson } from "../../lib/aiJson";
import { completeChat as gatewayCompleteChat, type ChatMessage, type ChatOptions } from "../../services/aiGateway";

export interface Scenario {
  scenario: string;
  choices: string[];
  topic: string;
}

export interface ChoiceEvaluation {
  wasSafe: boolean;
  consequence: string;
}

export type CompleteChat = (messages: readonly ChatMessage[], options?: ChatOptions) => Promise<string>;

export const ROUNDS = 5;
export const SAFE_XP = 15;
export const RISKY_XP = 5;

const TIER_DESCRIPTIONS: Record<TrainingTier, string> = {
  cadet: "Basic everyday cybersecurity situations that anyone might encounter",
  analyst: "Professional-level security scenarios involving workplace security policies",
  operator: "Advanced security incidents requiring expert-level decision making",
};

export const SCENARIO_CHAT_OPTIONS: ChatOptions = {
  systemPrompt:
    "You are a cybersecurity training scenario generator. Always return valid JSON only. Create engaging, educational scenarios.",
  temperature: 0.85,
  maxTokens: 500,
};

export const EVALUATION_CHAT_OPTIONS: ChatOptions = {
  systemPrompt:
    "You are a cybersecurity training evaluator. Return valid JSON only. Be dramatic but educational in your consequence narratives.",
  temperature: 0.7,
  maxTokens: 300,
};

export const FALLBACK_SCENARIO: Scenario = {
  scenario:
    "You receive an email from your bank saying your account has been compromised. They ask you to click a link to verify your identity immediately. What do you do?",
  choices: [
    "Click the link and verify your information",
    "Call the bank using the number on their official website",
    "Reply to the email asking for more details",
  ],
  topic: "Phishing",
};

export const EVALUATION_FAILED: ChoiceEvaluation = {
  wasSafe: false,
  consequence: "The system could not evaluate your choice. Moving on...",
};

export function buildScenarioPrompt(tier: TrainingTier, round: number, language: string): string {
  return [
    "Generate a cybersecurity scenario for an interactive training exercise.",
    "",
    `Difficulty: ${tier} - ${TIER_DESCRIPTIONS[tier]}`,
    `Round: ${round} of ${ROUNDS}`,
    "",
    `IMPORTANT: Generate ALL content in ${language}.`,
    "",
    "Create a realistic scenario where the user must make a security decision. Return ONLY valid JSON:",
    "{",
    `  "scenario": "A detailed description of the situation in ${language} (2-3 sentences)",`,
    `  "choices": ["Option A in ${language}", "Option B in ${language}", "Option C in ${language}"],`,
    `  "topic": "The security topic being tested in ${language} (e.g., 'Phishing', 'Password Security', 'Social Engineering')"`,
    "}",
    "",
    "Requirements:",
    "- The scenario should be realistic and educational",
    "- Include exactly 3 choices where only ONE is the safest/correct option",
    "- Make the wrong choices tempting but clearly risky to an educated user",
    "- Vary topics across: phishing, passwords, social engineering, WiFi security, data privacy, malware, physical security",
    `- ALL text must be in ${language}`,
  ].join("\n");
}

function readChoices(value: unknown): string[] {
  if (value === undefined || value === null) return ["Option A", "Option B", "Option C"];
  if (!Array.isArray(value)) throw new MalformedAiAnswer("choices is not a list");
  const choices = value.filter((choice): choice is string => typeof choice === "string" && choice.trim() !== "");
  // Nothing to press would leave the round stuck.
  if (choices.length === 0) throw new MalformedAiAnswer("choices holds no choice");
  return choices;
}

export function readScenario(reply: string): Scenario {
  const answer = requireAiObject(parseAiJson(reply));
  return {
    scenario: textOr(answer.scenario, "A security scenario..."),
    choices: readChoices(answer.choices),
    topic: textOr(answer.topic, "General Security"),
  };
}

export async function writeScenario(
  tier: TrainingTier,
  round: number,
  language: string,
  completeChat: CompleteChat = gatewayCompleteChat,
): Promise<Scenario> {
  try {
    const reply = await completeChat([{ role: "user", content: buildScenarioPrompt(tier, round, language) }], SCENARIO_CHAT_OPTIONS);
    return readScenario(reply);
  } catch (error) {
    console.error("Failed to generate scenario:", error);
    return FALLBACK_SCENARIO;
  }
}

export function buildEvaluationPrompt(scenario: Scenario, pick: number, language: string): string {
  const numbered = scenario.choices.map((choice, index) => `${index + 1}. ${choice}`);
  return [
    "Evaluate this cybersecurity training choice.",
    "",
    `Scenario: ${scenario.scenario}`,
    `Available choices: ${numbered.join("\n")}`,
    `User selected: Choice ${pick + 1} - "${scenario.choices[pick]}"`,
    "",
    `IMPORTANT: Generate ALL narrative text in ${language}.`,
    "",
    "Determine if this was the SAFEST choice. Return ONLY valid JSON:",
    "{",
    '  "wasSafe": true/false,',
    `  "consequence": "A brief, dramatic narrative in ${language} (2-3 sentences) describing what happens as a result of this choice. Be engaging like a story."`,
    "}",
  ].join("\n");
}

export function readEvaluation(reply: string): ChoiceEvaluation {
  const answer = requireAiObject(parseAiJson(reply));
  return {
    wasSafe: booleanOr(answer.wasSafe, false),
    consequence: textOr(answer.consequence, "The consequences of your action unfold..."),
  };
}

/** The judgement of a pick; null when the gateway or its answer failed. */
export async function evaluateChoice(
  scenario: Scenario,
  pick: number,
  language: string,
  completeChat: CompleteChat = gatewayCompleteChat,
): Promise<ChoiceEvaluation | null> {
  try {
    const reply = await completeChat([{ role: "user", content: buildEvaluationPrompt(scenario, pick, language) }], EVALUATION_CHAT_OPTIONS);
    return readEvaluation(reply);
  } catch (error) {
    console.error("Failed to evaluate:", error);
    return null;
  }
}

export interface GameScore {
  safe: number;
  streak: number;
  bestStreak: number;
  xp: number;
}

export const FRESH_SCORE: GameScore = { safe: 0, streak: 0, bestStreak: 0, xp: 0 };

/** The score after one judgement; a failed judgement (null) changes nothing. */
export function scoreJudgement(score: GameScore, evaluation: ChoiceEvaluation | null): GameScore {
  if (!evaluation) return score;
  if (!evaluation.wasSafe) return { ...score, streak: 0, xp: score.xp + RISKY_XP };
  const streak = score.streak + 1;
  return { safe: score.safe + 1, streak, bestStreak: Math.max(score.bestStreak, streak), xp: score.xp + SAFE_XP };
}

export const SCENARIO_TIER_EMOJI: Record<TrainingTier, string> = { cadet: "🔍", analyst: "🕵️", operator: "🎯" };

export const SCENARIO_BANDS = [
  { from: 100, emoji: "🏆", titleKey: "securityExpert", colour: "amber" },
  { from: 80, emoji: "🌟", titleKey: "sharpAnalyst", colour: "emerald" },
  { from: 60, emoji: "👍", titleKey: "goodInstincts", colour: "blue" },
  { from: 0, emoji: "📚", titleKey: "keepTraining", colour: "orange" },
] as const;
