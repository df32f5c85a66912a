import { QUIZ_QUESTIONS, type QuizQuestion } from "./quizQuestions";
import type { TrainingTier } from "../../training/tiers";
import { pickRandom } from "../../training/shuffle";
import { speaksContentLanguage, translatedObject, type ContentTranslator } from "../../training/translator";

function isFourTexts(value: unknown): value is QuizQuestion["options"] {
  return Array.isArray(value) && value.length === 4 && value.every((item) => typeof item === "string");
}

/** The row in the interface language; the right answer keeps its position. */
export function localizeQuestion(question: QuizQuestion, translator: ContentTranslator): QuizQuestion {
  if (speaksContentLanguage(translator)) return question;
  const translated = translatedObject(translator, "quiz", `questions.${question.id}`);
  if (!translated || typeof translated.question !== "string") return question;
  return {
    ...question,
    question: translated.question,
    options: isFourTexts(translated.options) ? translated.options : question.options,
    explanation: typeof translated.explanation === "string" ? translated.explanation : question.explanation,
  };
}

export function pickQuestions(
  tier: TrainingTier,
  translator: ContentTranslator,
  count = 5,
  rows: readonly QuizQuestion[] = QUIZ_QUESTIONS,
): QuizQuestion[] {
  const ofTier = rows.filter((row) => row.difficulty === tier);
  return pickRandom(ofTier, count).map((row) => localizeQuestion(row, translator));
}

export const QUIZ_TIER_EMOJI: Record<TrainingTier, string> = { cadet: "🎖️", analyst: "🔍", operator: "⚡" };

export const QUIZ_BANDS = [
  { from: 100, emoji: "🏆", titleKey: "perfectScore", colour: "amber" },
  { from: 80, emoji: "🌟", titleKey: "excellent", colour: "emerald" },
  { from: 60, emoji: "👍", titleKey: "goodJob", colour: "blue" },
  { from: 40, emoji: "💪", titleKey: "keepPracticing", colour: "orange" },
  { from: 0, emoji: "📚", titleKey: "keepLearning", colour: "red" },
] as const;

export const DEFAULT_ENCOURAGEMENTS = [
  "Cyber Ninja! 🔥",
  "Brilliant! 🧠",
  "Awesome! ⭐",
  "Keep it up! 🚀",
  "Sharp mind! 💡",
  "Well done! 🎯",
  "You rock! 🎸",
  "Genius! 🌟",
];

export const DEFAULT_WRONG_MESSAGES = [
  "Not quite — but now you know! 💪",
  "Good try! Learn from this one! 📚",
  "Almost! Here's the right answer: 🎯",
];
