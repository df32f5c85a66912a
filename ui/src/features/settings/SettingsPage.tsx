import { useTranslation } from "react-i18next";
import { PlaceholderPage } from "@/components/PlaceholderPage";

/** Stands in until the page is built. */
export default function SettingsPage() {
  const { t } = useTranslation("nav");
  return <PlaceholderPage title={t("settings")} />;
}
