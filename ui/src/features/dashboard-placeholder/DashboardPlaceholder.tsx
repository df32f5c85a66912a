import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { LogOut } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/Button";
import { signOutUser } from "@/services/accounts";
import { useAuthStore } from "@/stores/authStore";

/** Stands in for the dashboard until its layout lands: who is signed in, and Log Out. */
export default function DashboardPlaceholder() {
  const { t } = useTranslation(["nav", "common"]);
  const navigate = useNavigate();
  const user = useAuthStore((state) => state.user);
  const [working, setWorking] = useState(false);

  async function handleLogOut() {
    setWorking(true);
    try {
      await signOutUser();
      navigate("/login");
    } catch (failure) {
      console.error("Failed to log out:", failure);
    } finally {
      setWorking(false);
    }
  }

  return (
    <div className="flex h-full flex-col items-center justify-center gap-6 p-8" data-testid="dashboard-placeholder">
      <h1 className="font-display text-2xl font-bold text-foreground">
        {t("greeting", { name: user?.displayName || user?.email || "" })}
      </h1>
      <Button variant="outline" onClick={handleLogOut} loading={working} icon={<LogOut size={16} aria-hidden />}>
        {t("logOut")}
      </Button>
    </div>
  );
}
