import { useState, type ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";
import { ChevronDown, Lightbulb, X } from "lucide-react";
import { useTranslation } from "react-i18next";

export interface QuickGuideStep {
  icon: ReactNode;
  /** Already translated by the page. */
  text: string;
}

/** Dismissal lives only as long as the page keeps the guide mounted. */
export function QuickGuide({ steps }: { steps: QuickGuideStep[] }) {
  const { t } = useTranslation(["components", "common"]);
  const [open, setOpen] = useState(false);
  const [dismissed, setDismissed] = useState(false);

  if (dismissed) return null;
  const toggle = () => setOpen((value) => !value);

  return (
    <motion.div
      initial={{ opacity: 0, y: -10 }}
      animate={{ opacity: 1, y: 0 }}
      className="overflow-hidden rounded-[0.75rem] border bg-card text-card-foreground"
    >
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        onClick={toggle}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            toggle();
          }
        }}
        className="flex w-full cursor-pointer items-center gap-3 px-4 py-3 text-start"
      >
        <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-amber-400 to-orange-500 text-white">
          <Lightbulb size={16} />
        </span>
        <span className="flex-1 text-sm font-semibold">{t("quickGuide.title")}</span>
        {open && (
          <button
            type="button"
            aria-label={t("common:close")}
            onClick={(event) => {
              event.stopPropagation();
              setDismissed(true);
            }}
            className="rounded-full p-1 text-muted-foreground hover:bg-secondary hover:text-foreground"
          >
            <X size={14} />
          </button>
        )}
        <motion.span className="flex text-muted-foreground" animate={{ rotate: open ? 180 : 0 }} transition={{ duration: 0.2 }}>
          <ChevronDown size={16} />
        </motion.span>
      </div>
      <AnimatePresence initial={false}>
        {open && (
          <motion.ol
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.25 }}
            className="flex flex-col gap-2 px-4 pb-4"
          >
            {steps.map((step, index) => (
              <li key={index} className="flex items-center gap-3 text-sm">
                <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-bold text-primary">
                  {index + 1}
                </span>
                <span className="shrink-0">{step.icon}</span>
                <span>{step.text}</span>
              </li>
            ))}
          </motion.ol>
        )}
      </AnimatePresence>
    </motion.div>
  );
}
