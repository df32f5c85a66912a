import { useTranslation } from "react-i18next";
import { LegalClosing, LegalFrame, LegalHeading, SectionCard, providerPlaceholders } from "./LegalFrame";

/** How many list items each section carries under its paragraph. */
const SECTION_ITEMS: readonly number[] = [3, 5, 0, 4, 0, 4, 0, 0, 0];

/** Section 1's items begin with a label ending in a colon, shown in bold. */
export function labelled(item: string): { label: string; rest: string } | null {
  const colon = item.indexOf(":");
  return colon > 0 ? { label: item.slice(0, colon + 1), rest: item.slice(colon + 1) } : null;
}

export default function PrivacyPage() {
  const { t } = useTranslation(["privacy", "common"]);
  const values = providerPlaceholders();
  return (
    <LegalFrame texts={{ backToDashboard: t("backToDashboard"), backToApp: t("backToApp"), contactSupport: t("contactSupport") }}>
      <LegalHeading
        badge={
          <>
            <span className="size-2 animate-pulse rounded-full bg-primary" aria-hidden />
            {t("legalDocument")}
          </>
        }
        title={t("title")}
        lastUpdated={t("lastUpdated")}
        intro={t("intro", values)}
      />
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
      <LegalClosing
        title={t("haveQuestions")}
        text={t("haveQuestionsDesc")}
        contactLabel={t("contactSupport")}
        copyright={t("copyright", values)}
      />
    </LegalFrame>
  );
}
