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
      className="group flex h-full w-[46px] items-center justify-center text-[11px] font-semibold text-foreground/80 hover:bg-foreground/[0.08] active:bg-foreground/[0.12]"
    >
      {/* Shrinks by CSS: a tap gesture would make the label itself take Tab focus. */}
      <span className="transition-transform duration-100 group-active:scale-90">{arabicIsCurrent ? "EN" : "AR"}</span>
    </button>
  );
}
