import { describe, expect, it } from "vitest";
import { QUIZ_QUESTIONS } from "./quizQuestions";
import { localizeQuestion, pickQuestions } from "./quizLogic";
import { TRAINING_TIERS } from "../../training/tiers";
import { featureResources, translatorIn } from "../../training/testing/translators";
import en from "./locales/en/quiz.json";
import ar from "./locales/ar/quiz.json";

describe("the question table", () => {
  it("holds 15 rows per tier, in order, with the right answers at B except six at C", () => {
    const expectedIds = TRAINING_TIERS.flatMap((tier) => Array.from({ length: 15 }, (_, i) => `${tier}-${i + 1}`));
    expect(QUIZ_QUESTIONS.map((row) => row.id)).toEqual(expectedIds);
    for (const row of QUIZ_QUESTIONS) {
      expect(row.difficulty).toBe(row.id.split("-")[0]);
      expect(row.options).toHaveLength(4);
      expect(row.options.every((option) => option.trim() !== "")).toBe(true);
      expect(row.question.trim()).not.toBe("");
      expect(row.explanation.trim()).not.toBe("");
    }
    const atC = QUIZ_QUESTIONS.filter((row) => row.correctIndex === 2).map((row) => row.id);
    expect(atC).toEqual(["cadet-2", "cadet-4", "cadet-9", "cadet-15", "analyst-1", "analyst-2"]);
    expect(QUIZ_QUESTIONS.filter((row) => row.correctIndex === 1)).toHaveLength(39);
  });

  it("has every row in Arabic with a question, four options and an explanation", () => {
    const translated = ar.questions as Record<string, { question: string; options: string[]; explanation: string }>;
    expect(Object.keys(translated).sort()).toEqual(QUIZ_QUESTIONS.map((row) => row.id).sort());
    for (const row of Object.values(translated)) {
      expect(row.question).toMatch(/[\u0600-\u06ff]/);
      expect(row.options).toHaveLength(4);
      expect(row.options.every((option) => option.trim() !== "")).toBe(true);
      expect(row.explanation).toMatch(/[\u0600-\u06ff]/);
    }
  });

  it("has the same page texts in both languages and no questions in English", () => {
    const { questions: _questions, ...arTexts } = ar;
    expect(Object.keys(arTexts).sort()).toEqual(Object.keys(en).sort());
    expect(en).not.toHaveProperty("questions");
    expect(en.encouragements).toHaveLength(8);
    expect(en.wrongMessages).toHaveLength(3);
    expect(ar.encouragements).toHaveLength(8);
    expect(ar.wrongMessages).toHaveLength(3);
    expect(featureResources.ar.quiz).toBeDefined();
  });
});

describe("localizeQuestion", () => {
  const row = QUIZ_QUESTIONS.find((question) => question.id === "analyst-9")!;

  it("keeps English rows as they are", () => {
    expect(localizeQuestion(row, translatorIn("en"))).toBe(row);
  });

  it("swaps in the Arabic texts and keeps the answer position", () => {
    const localized = localizeQuestion(row, translatorIn("ar"));
    expect(localized.question).toBe(ar.questions["analyst-9"].question);
    expect(localized.options).toEqual(ar.questions["analyst-9"].options);
    expect(localized.correctIndex).toBe(row.correctIndex);
    expect(localized.id).toBe(row.id);
  });

  it("keeps a row that has no translation", () => {
    const unknown = { ...row, id: "analyst-99" };
    expect(localizeQuestion(unknown, translatorIn("ar"))).toBe(unknown);
  });
});

describe("pickQuestions", () => {
  it.each(TRAINING_TIERS)("picks five different %s rows", (tier) => {
    const picked = pickQuestions(tier, translatorIn("en"));
    expect(picked).toHaveLength(5);
    expect(new Set(picked.map((row) => row.id)).size).toBe(5);
    expect(picked.every((row) => row.difficulty === tier)).toBe(true);
  });

  it("keeps to the rows there are, localized", () => {
    const picked = pickQuestions("operator", translatorIn("ar"), 40);
    expect(picked).toHaveLength(15);
    expect(picked.every((row) => /[\u0600-\u06ff]/.test(row.question))).toBe(true);
  });
});
