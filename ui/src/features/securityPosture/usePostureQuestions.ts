import { useTranslation } from "react-i18next";
import { POSTURE_QUESTIONS_AR, POSTURE_QUESTIONS_EN, type PostureQuestion } from "./postureQuestions";

/** The question table of the interface language; follows language changes. */
export function usePostureQuestions(): readonly PostureQuestion[] {
  const { i18n } = useTranslation("securityPosture");
  return i18n.language === "ar" ? POSTURE_QUESTIONS_AR : POSTURE_QUESTIONS_EN;
}
