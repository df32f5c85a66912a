import type { PostureQuestion } from "./postureQuestions";
import { isAiObject, numberOr, requireAiObject, textListOr, textOr } from "../../training/aiAnswer";
import { parseAiJson } from "../../lib/aiJson";
import { completeChat as gatewayCompleteChat, type ChatMessage, type ChatOptions } from "../../services/aiGateway";

export interface PostureCategory {
  name: string;
  score: number;
  icon: string;
}

export interface PostureReport {
  overallGrade: string;
  overallScore: number;
  categories: PostureCategory[];
  vulnerabilities: string[];
  recommendations: string[];
  summary: string;
}

export type CompleteChat = (messages: readonly ChatMessage[], options?: ChatOptions) => Promise<string>;

/** question index → chosen option index */
export type PostureAnswers = Readonly<Record<number, number>>;

export interface PostureScore {
  raw: number;
  maximum: number;
  percentage: number;
}

export const POSTURE_XP = 25;

export const POSTURE_CHAT_OPTIONS: ChatOptions = {
  systemPrompt: "You are a cybersecurity posture analyzer. Return valid JSON only. Be encouraging but honest.",
  temperature: 0.6,
  maxTokens: 800,
};

/** An unanswered question counts as its first option; a missing score counts 0. */
function chosenOption(answers: PostureAnswers, index: number): number {
  return answers[index] ?? 0;
}

export function scorePosture(questions: readonly PostureQuestion[], answers: PostureAnswers): PostureScore {
  let raw = 0;
  let maximum = 0;
  questions.forEach((question, index) => {
    raw += question.scores[chosenOption(answers, index)] ?? 0;
    maximum += Math.max(...question.scores);
  });
  return { raw, maximum, percentage: maximum > 0 ? Math.round((raw / maximum) * 100) : 0 };
}

export function allAnswered(questions: readonly PostureQuestion[], answers: PostureAnswers): boolean {
  return questions.every((_, index) => answers[index] !== undefined);
}

export function buildPosturePrompt(questions: readonly PostureQuestion[], answers: PostureAnswers, score: PostureScore): string {
  const blocks = questions.map((question, index) => `Q: ${question.question}\nA: ${question.options[chosenOption(answers, index)]}`);
  return [
    "Analyze this user's cybersecurity posture based on their answers to a security questionnaire.",
    "",
    blocks.join("\n\n"),
    "",
    `Raw score: ${score.raw}/${score.maximum} (${score.percentage}%)`,
    "",
    "Generate a personalized security report. Return ONLY valid JSON:",
    "{",
    '  "overallGrade": "A-F letter grade",',
    `  "overallScore": ${score.percentage},`,
    '  "categories": [',
    '    {"name": "Password Hygiene", "score": 0-100, "icon": "Lock"},',
    '    {"name": "Network Safety", "score": 0-100, "icon": "Wifi"},',
    '    {"name": "Data Privacy", "score": 0-100, "icon": "Eye"},',
    '    {"name": "Social Engineering", "score": 0-100, "icon": "Users"}',
    "  ],",
    '  "vulnerabilities": ["top 3 vulnerability descriptions"],',
    '  "recommendations": ["5 prioritized action items"],',
    '  "summary": "encouraging 2-3 sentence summary"',
    "}",
  ].join("\n");
}

function readCategories(value: unknown): PostureCategory[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isAiObject).map((category) => ({
    name: textOr(category.name, ""),
    score: numberOr(category.score, 0),
    icon: textOr(category.icon, ""),
  }));
}

export function readPostureReport(reply: string, percentage: number): PostureReport {
  const answer = requireAiObject(parseAiJson(reply));
  const score = numberOr(answer.overallScore, 0);
  return {
    overallGrade: textOr(answer.overallGrade, "C"),
    overallScore: score === 0 ? percentage : score,
    categories: readCategories(answer.categories),
    vulnerabilities: textListOr(answer.vulnerabilities, []),
    recommendations: textListOr(answer.recommendations, []),
    summary: textOr(answer.summary, "Complete your security profile for personalized recommendations."),
  };
}

const clampScore = (value: number) => Math.min(100, Math.max(0, value));

function localGrade(percentage: number): string {
  if (percentage >= 80) return "A";
  if (percentage >= 60) return "B";
  if (percentage >= 40) return "C";
  return "D";
}

export function localPostureReport(percentage: number): PostureReport {
  return {
    overallGrade: localGrade(percentage),
    overallScore: percentage,
    categories: [
      { name: "Password Hygiene", score: clampScore(percentage), icon: "Lock" },
      { name: "Network Safety", score: clampScore(percentage - 10), icon: "Wifi" },
      { name: "Data Privacy", score: clampScore(percentage + 5), icon: "Eye" },
      { name: "Social Engineering", score: clampScore(percentage - 5), icon: "Users" },
    ],
    vulnerabilities: ["Review your security habits regularly", "Use stronger passwords", "Be cautious with links"],
    recommendations: [
      "Enable 2FA on all accounts",
      "Use a password manager",
      "Keep software updated",
      "Use VPN on public WiFi",
      "Review privacy settings",
    ],
    summary: "Your security posture needs improvement. Follow the recommendations above to strengthen your defenses.",
  };
}

export async function requestPostureReport(
  questions: readonly PostureQuestion[],
  answers: PostureAnswers,
  score: PostureScore,
  completeChat: CompleteChat = gatewayCompleteChat,
): Promise<PostureReport> {
  try {
    const reply = await completeChat([{ role: "user", content: buildPosturePrompt(questions, answers, score) }], POSTURE_CHAT_OPTIONS);
    return readPostureReport(reply, score.percentage);
  } catch (error) {
    console.error("Posture analysis failed:", error);
    return localPostureReport(score.percentage);
  }
}

/** Grade and category colours: emerald from 80, blue from 60, amber from 40, red below. */
export function postureScoreClass(score: number): string {
  if (score >= 80) return "text-emerald-600 dark:text-emerald-400";
  if (score >= 60) return "text-blue-600 dark:text-blue-400";
  if (score >= 40) return "text-amber-600 dark:text-amber-400";
  return "text-red-600 dark:text-red-400";
}

export function postureBarClass(score: number): string {
  if (score >= 80) return "bg-emerald-500";
  if (score >= 60) return "bg-blue-500";
  if (score >= 40) return "bg-amber-500";
  return "bg-red-500";
}
