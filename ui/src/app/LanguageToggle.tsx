import { motion } from "motion/react";
import { useTranslation } from "react-i18next";
import { applyLanguageToDocument } from "./useDirectionSync";

/** Shows the language a click switches to; the labels are the same in both languages. */
export function LanguageToggle() {
  const { i18n } = useTranslation();
  const arabicIsCurrent = i18n.language === "ar";
  const target = arabicIsCurrent ? "en" : "ar";

  const toggle = () => {
    applyLanguageToDocument(target);
    void i18n.changeLanguage(target);
  };

  return (
    <button
      type="button"
      tabIndex={-1}
      title={arabicIsCurrent ? "English" : "العربية"}
      onClick={toggle}
      className="flex h-full w-[46px] items-center justify-center text-[11px] font-semibold text-foreground/80 hover:bg-foreground/[0.08] active:bg-foreground/[0.12]"
    >
      <motion.span whileTap={{ scale: 0.9 }}>{arabicIsCurrent ? "EN" : "AR"}</motion.span>
    </button>
  );
}
