import { useNavigate } from "react-router-dom";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";

export function PlaceholderPage({ title }: { title: string }) {
  const { t } = useTranslation("common");
  const navigate = useNavigate();
  return (
    <div className="flex flex-col items-center justify-center gap-4 p-12 text-center">
      <h1 className="font-display text-3xl font-bold">{title}</h1>
      <p className="text-muted-foreground">{t("underDevelopment")}</p>
      <Button variant="outline" onClick={() => navigate(-1)}>
        {t("goBack")}
      </Button>
    </div>
  );
}
