import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Bell, Music } from "lucide-react";
import { readMusicPlayerEnabled, writeMusicPlayerEnabled } from "@/services/preferences";
import { SettingsCard, Switch } from "./SettingsParts";

export function PreferencesTab() {
  const { t } = useTranslation("settings");
  const [music, setMusic] = useState(readMusicPlayerEnabled);
  // Shown only: nothing is stored or sent.
  const [emailAlerts, setEmailAlerts] = useState(true);
  const [push, setPush] = useState(true);
  return (
    <div className="flex flex-col gap-4">
      <SettingsCard title={t("musicPlayer")} description={t("musicPlayerDesc")} icon={<Music size={20} aria-hidden />}>
        <Switch
          name="showMusicPlayer"
          label={t("showMusicPlayer")}
          description={t("showMusicPlayerDesc")}
          checked={music}
          onChange={(on) => {
            setMusic(on);
            writeMusicPlayerEnabled(on);
          }}
        />
      </SettingsCard>
      <SettingsCard title={t("notifications")} description={t("notificationsDesc")} icon={<Bell size={20} aria-hidden />}>
        <div className="flex flex-col gap-3">
          <Switch
            name="emailAlerts"
            label={t("emailAlerts")}
            description={t("emailAlertsDesc")}
            checked={emailAlerts}
            onChange={setEmailAlerts}
          />
          <Switch
            name="pushNotifications"
            label={t("pushNotifications")}
            description={t("pushNotificationsDesc")}
            checked={push}
            onChange={setPush}
          />
        </div>
      </SettingsCard>
    </div>
  );
}
