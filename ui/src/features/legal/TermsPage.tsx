import { useTranslation } from "react-i18next";
import { FileText } from "lucide-react";
import { LegalClosing, LegalFrame, LegalHeading, SectionCard, providerPlaceholders } from "./LegalFrame";

const SECTIONS = [1, 2, 3, 4, 5, 6, 7, 8, 9];

export default function TermsPage() {
  const { t } = useTranslation(["terms", "common"]);
  const values = providerPlaceholders();
  return (
    <LegalFrame texts={{ backToDashboard: t("backToDashboard"), backToApp: t("backToApp"), contactSupport: t("contactSupport") }}>
      <LegalHeading
        badge={
          <>
            <FileText size={14} aria-hidden />
            {t("legalAgreement")}
          </>
        }
        title={t("title")}
        lastUpdated={t("lastUpdated")}
        intro={t("intro", values)}
      />
      {SECTIONS.map((n) => (
        <SectionCard key={n} position={n} title={t(`section${n}Title`)}>
          <p>{t(`section${n}Content`, values)}</p>
        </SectionCard>
      ))}
      <LegalClosing
        title={t("byUsingAgree")}
        text={t("byUsingAgreeDesc")}
        contactLabel={t("contactSupport")}
        copyright={t("copyright", values)}
      />
    </LegalFrame>
  );
}
