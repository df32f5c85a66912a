/** The one word by which an AI request names the language its answer must use. */
export function answerLanguageWord(language: string | undefined): "Arabic" | "English" {
  return language === "ar" ? "Arabic" : "English";
}
