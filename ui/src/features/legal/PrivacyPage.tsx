import { useTranslation } from "react-i18next";
import { motion } from "motion/react";
import { ContactSupport, LegalFrame, SectionCard, fadeIn, providerOf } from "./LegalFrame";

/** How many list items each section carries under its paragraph. */
const SECTION_ITEMS: readonly number[] = [3, 5, 0, 4, 0, 4, 0, 0, 0];

/** Section 1's items begin with a label ending in a colon, shown in bold. */
export function labelled(item: string): { label: string; rest: string } | null {
  const colon = item.indexOf(":");
  return colon > 0 ? { label: item.slice(0, colon + 1), rest: item.slice(colon + 1) } : null;
}

export default function PrivacyPage() {
  const { t } = useTranslation(["privacy", "common"]);
  const values = providerOf();
  return (
    <LegalFrame texts={{ backToDashboard: t("backToDashboard"), backToApp: t("backToApp"), contactSupport: t("contactSupport") }}>
      <motion.header {...fadeIn(0)} className="rounded-2xl border border-border bg-card p-6 text-center shadow-sm">
        <span className="inline-flex items-center gap-1.5 rounded-full bg-primary/10 px-3 py-1 text-xs font-semibold tracking-wide text-primary">
          <span className="size-2 animate-pulse rounded-full bg-primary" aria-hidden />
          {t("legalDocument")}
        </span>
        <h1 className="mt-3 font-display text-3xl font-bold text-foreground">{t("title")}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{t("lastUpdated")}</p>
      </motion.header>
      <motion.p {...fadeIn(0.2)} className="rounded-2xl border border-border bg-card p-5 text-sm leading-relaxed text-muted-foreground shadow-sm">
        {t("intro", values)}
      </motion.p>
      {SECTION_ITEMS.map((items, index) => {
        const n = index + 1;
        return (
          <SectionCard key={n} position={n} title={t(`section${n}Title`)}>
            <p>{t(`section${n}Content`, values)}</p>
            {items > 0 && (
              <ul className="mt-2 list-disc space-y-1 ps-5">
                {Array.from({ length: items }, (_, i) => {
                  const text = t(`section${n}Item${i + 1}`);
                  const parts = n === 1 ? labelled(text) : null;
                  return (
                    <li key={i}>
                      {parts ? (
                        <>
                          <strong className="font-semibold text-foreground">{parts.label}</strong>
                          {parts.rest}
                        </>
                      ) : (
                        text
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </SectionCard>
        );
      })}
      <motion.section {...fadeIn(1.4)} className="flex flex-col items-center gap-3 rounded-2xl border border-primary/30 bg-primary/5 p-6 text-center">
        <h2 className="font-display text-xl font-bold text-foreground">{t("haveQuestions")}</h2>
        <p className="text-sm text-muted-foreground">{t("haveQuestionsDesc")}</p>
        <ContactSupport label={t("contactSupport")} />
      </motion.section>
      <p className="pb-4 text-center text-xs text-muted-foreground">{t("copyright", values)}</p>
    </LegalFrame>
  );
}
