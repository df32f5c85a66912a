import { describe, expect, it, vi } from "vitest";
import { POSTURE_QUESTIONS_AR, POSTURE_QUESTIONS_EN } from "./postureQuestions";
import { allAnswered, buildPosturePrompt, localPostureReport, readPostureReport, requestPostureReport, scorePosture } from "./postureLogic";
import en from "./locales/en/securityPosture.json";
import ar from "./locales/ar/securityPosture.json";

const everywhere = (option: number) => Object.fromEntries(POSTURE_QUESTIONS_EN.map((_, index) => [index, option]));

describe("the question tables", () => {
  it("match row for row with the same scores", () => {
    expect(POSTURE_QUESTIONS_EN).toHaveLength(15);
    expect(POSTURE_QUESTIONS_AR).toHaveLength(15);
    POSTURE_QUESTIONS_EN.forEach((question, index) => {
      const arabic = POSTURE_QUESTIONS_AR[index];
      expect(arabic.scores).toEqual(question.scores);
      expect(arabic.options).toHaveLength(4);
      expect(arabic.question).toMatch(/[\u0600-\u06ff]/);
    });
    expect(POSTURE_QUESTIONS_EN[11].scores).toEqual([0, 1, 3, 3]);
  });

  it("hold 3, 4, 5 and 3 questions per category", () => {
    const count = (rows: typeof POSTURE_QUESTIONS_EN) =>
      rows.reduce<Record<string, number>>((acc, row) => ({ ...acc, [row.category]: (acc[row.category] ?? 0) + 1 }), {});
    expect(count(POSTURE_QUESTIONS_EN)).toEqual({ "Password Hygiene": 3, "Network Safety": 4, "Data Privacy": 5, "Social Engineering": 3 });
    expect(count(POSTURE_QUESTIONS_AR)).toEqual({
      "نظافة كلمات المرور": 3,
      "أمان الشبكة": 4,
      "خصوصية البيانات": 5,
      "الهندسة الاجتماعية": 3,
    });
  });

  it("have the same page texts in both languages", () => {
    expect(Object.keys(ar).sort()).toEqual(Object.keys(en).sort());
    expect(ar.of100).toBe("من 100");
  });
});

describe("scoring and the local report", () => {
  it.each([
    ["the best option everywhere", 3, 45, 100, "A", [100, 90, 100, 95]],
    ["option A everywhere", 0, 0, 0, "D", [0, 0, 5, 0]],
    ["option C everywhere", 2, 31, 69, "B", [69, 59, 74, 64]],
    ["option B everywhere", 1, 15, 33, "D", [33, 23, 38, 28]],
  ])("%s", (_case, option, raw, percentage, grade, categories) => {
    const score = scorePosture(POSTURE_QUESTIONS_EN, everywhere(option));
    expect(score).toEqual({ raw, maximum: 45, percentage });
    const report = localPostureReport(score.percentage);
    expect(report.overallGrade).toBe(grade);
    expect(report.categories.map((category) => category.score)).toEqual(categories);
  });

  it("counts an unanswered question as its first option", () => {
    expect(scorePosture(POSTURE_QUESTIONS_EN, { 0: 3 }).raw).toBe(3);
    expect(allAnswered(POSTURE_QUESTIONS_EN, { 0: 3 })).toBe(false);
    expect(allAnswered(POSTURE_QUESTIONS_EN, everywhere(1))).toBe(true);
  });
});

describe("the AI report", () => {
  it("carries the answers in the table's language and the raw score", () => {
    const answers = everywhere(2);
    const prompt = buildPosturePrompt(POSTURE_QUESTIONS_AR, answers, scorePosture(POSTURE_QUESTIONS_AR, answers));
    expect(prompt).toContain(`Q: ${POSTURE_QUESTIONS_AR[0].question}\nA: ${POSTURE_QUESTIONS_AR[0].options[2]}\n\nQ: `);
    expect(prompt).toContain("Raw score: 31/45 (69%)");
    expect(prompt).toContain('  "overallScore": 69,');
  });

  it.each([
    ["a missing grade", "{}", { overallGrade: "C", overallScore: 55, categories: [] }],
    ["a score of 0", '{"overallGrade": "B", "overallScore": 0}', { overallGrade: "B", overallScore: 55 }],
    ["a categories value that is not a list", '{"categories": "many"}', { categories: [] }],
    ["a fenced reply", '```json\n{"overallScore": 72, "summary": "ok"}\n```', { overallScore: 72, summary: "ok" }],
  ])("reads %s", (_case, reply, expected) => {
    expect(readPostureReport(reply, 55)).toMatchObject(expected);
  });

  it("falls back to the local report when the gateway fails", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const answers = everywhere(3);
    const report = await requestPostureReport(POSTURE_QUESTIONS_EN, answers, scorePosture(POSTURE_QUESTIONS_EN, answers), () =>
      Promise.reject(new Error("API error: 500")),
    );
    expect(report).toEqual(localPostureReport(100));
    expect(errors).toHaveBeenCalledWith("Posture analysis failed:", expect.anything());
    errors.mockRestore();
  });
});
