import { useTranslation } from "react-i18next";
import { motion } from "motion/react";
import { FileText } from "lucide-react";
import { ContactSupport, LegalFrame, SectionCard, fadeIn, providerOf } from "./LegalFrame";

const SECTIONS = [1, 2, 3, 4, 5, 6, 7, 8, 9];

export default function TermsPage() {
  const { t } = useTranslation(["terms", "common"]);
  const values = providerOf();
  return (
    <LegalFrame texts={{ backToDashboard: t("backToDashboard"), backToApp: t("backToApp"), contactSupport: t("contactSupport") }}>
      <motion.header {...fadeIn(0)} className="rounded-2xl border border-border bg-card p-6 text-center shadow-sm">
        <span className="inline-flex items-center gap-1.5 rounded-full bg-primary/10 px-3 py-1 text-xs font-semibold tracking-wide text-primary">
          <FileText size={14} aria-hidden />
          {t("legalAgreement")}
        </span>
        <h1 className="mt-3 font-display text-3xl font-bold text-foreground">{t("title")}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{t("lastUpdated")}</p>
      </motion.header>
      <motion.p {...fadeIn(0.2)} className="rounded-2xl border border-border bg-card p-5 text-sm leading-relaxed text-muted-foreground shadow-sm">
        {t("intro", values)}
      </motion.p>
      {SECTIONS.map((n) => (
        <SectionCard key={n} position={n} title={t(`section${n}Title`)}>
          <p>{t(`section${n}Content`, values)}</p>
        </SectionCard>
      ))}
      <motion.section {...fadeIn(1.4)} className="flex flex-col items-center gap-3 rounded-2xl border border-primary/30 bg-primary/5 p-6 text-center">
        <h2 className="font-display text-xl font-bold text-foreground">{t("byUsingAgree")}</h2>
        <p className="text-sm text-muted-foreground">{t("byUsingAgreeDesc")}</p>
        <ContactSupport label={t("contactSupport")} />
      </motion.section>
      <p className="pb-4 text-center text-xs text-muted-foreground">{t("copyright", values)}</p>
    </LegalFrame>
  );
}
