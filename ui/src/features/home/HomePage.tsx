import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Flame } from "lucide-react";
import { UserAvatar } from "@/components/UserAvatar";
import { useAvatar } from "@/hooks/useAvatar";
import { cn } from "@/lib/cn";
import { useAccountName } from "@/hooks/useAccountName";
import { levelTier } from "@/progress/levels";
import { readMusicPlayerEnabled } from "@/services/preferences";
import { listVaultEntries } from "@/services/vault";
import { useActivityStore } from "@/stores/activityStore";
import { useAuthStore } from "@/stores/authStore";
import { useDailyTaskStore } from "@/stores/dailyTaskStore";
import { useProgressStore } from "@/stores/progressStore";
import { TIER_GRADIENT } from "@/components/tierStyle";
import { SecurityBuddy } from "./buddy/SecurityBuddy";
import { QuestCard, RecentActivities, SecurityPowerCard, ToolCards } from "./HomeCards";
import { MusicPlayer } from "./music/MusicPlayer";
import { securityPower } from "./securityPower";
import { useCountUp } from "./useCountUp";

const TIER_KEY = { Bronze: "tierBronze", Silver: "tierSilver", Gold: "tierGold" } as const;

export default function HomePage() {
  const { t } = useTranslation(["dashboard", "nav", "common"]);
  const user = useAuthStore((state) => state.user);
  const uid = user?.uid;
  const { progress, levelInfo, fetchProgress } = useProgressStore();
  const { tasks, summary, fetchTasks } = useDailyTaskStore();
  const { activities, fetchActivities } = useActivityStore();
  const picture = useAvatar(uid);
  const [vaultEntries, setVaultEntries] = useState(0);
  const [musicEnabled] = useState(readMusicPlayerEnabled);
  // The level bar grows from 0 after the first paint.
  const [grown, setGrown] = useState(false);
  useEffect(() => {
    const frame = window.requestAnimationFrame(() => setGrown(true));
    return () => window.cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    if (!uid) return;
    void fetchProgress(uid);
    void fetchTasks(uid);
    void fetchActivities(uid);
    let current = true;
    setVaultEntries(0);
    listVaultEntries(uid).then(
      (entries) => current && setVaultEntries(entries.length),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [uid, fetchProgress, fetchTasks, fetchActivities]);

  const score = useMemo(
    () =>
      securityPower({
        xp: progress?.xp ?? 0,
        streakDays: progress?.streakDays ?? 0,
        vaultEntries,
        activities: activities.length,
        questsCompletedToday: tasks?.tasks.filter((task) => task.completed).length ?? 0,
      }),
    [progress, vaultEntries, activities, tasks],
  );
  const shown = useCountUp(score);

  const name = useAccountName();
  const tier = levelTier(levelInfo.level);
  const avatarTier = progress ? tier : "Bronze";

  return (
    <div className="mx-auto flex w-full max-w-7xl flex-col gap-4 p-4 md:p-6" data-testid="home-page">
      <p className="truncate rounded-xl bg-gradient-to-r from-[#4d00ff] to-[#ff0a54] px-4 py-2 text-center text-sm font-medium text-white">
        {t("cyberHygieneBanner")}
      </p>

      <section className="rounded-2xl border border-border bg-card p-4 shadow-sm md:p-6" data-testid="welcome-card">
        <div className="flex flex-wrap items-center gap-4">
          <div className="relative size-20 shrink-0">
            <span
              aria-hidden
              className="absolute inset-0 animate-spin rounded-full bg-[conic-gradient(#4d00ff,#ff0a54,#22d3ee,#4d00ff)] [animation-duration:6s]"
            />
            <UserAvatar name={name} picture={picture} tier={avatarTier} className="absolute inset-1 size-[72px] text-3xl" />
          </div>
          <div className="min-w-0 flex-1 basis-48">
            <h1 className="font-display text-2xl font-bold break-words text-foreground" data-testid="welcome-title">
              {t("welcomeBack", { name })}
            </h1>
            <p className="text-sm text-muted-foreground">{t("readySafe")}</p>
          </div>
          {progress && (
            <div className="flex w-full flex-wrap items-stretch gap-3 lg:w-auto">
              {musicEnabled && (
                <div className="min-w-0 flex-1 basis-56 lg:w-64 lg:flex-none">
                  <MusicPlayer />
                </div>
              )}
              <div className="flex items-center gap-2 rounded-xl bg-orange-500/10 px-3 py-2" data-testid="home-streak">
                <Flame size={22} aria-hidden className="text-orange-500" />
                <div>
                  <p className="font-display text-xl leading-none font-bold text-foreground">{progress.streakDays}</p>
                  <p className="text-xs text-muted-foreground">{t("nav:dayStreak", { count: progress.streakDays })}</p>
                </div>
              </div>
              <div className="flex items-center gap-2 rounded-xl bg-primary/10 px-3 py-2" data-testid="home-level">
                <span
                  className={cn(
                    "flex size-10 items-center justify-center rounded-lg font-display text-lg font-bold text-white",
                    TIER_GRADIENT[tier],
                  )}
                >
                  {levelInfo.level}
                </span>
                <div className="min-w-0">
                  <p className="text-xs font-semibold text-foreground">{t("rankLabel", { tier: t(TIER_KEY[tier]) })}</p>
                  <p className="truncate text-xs text-muted-foreground">{levelInfo.title}</p>
                </div>
              </div>
            </div>
          )}
        </div>
        <div className="mt-4">
          <div className="flex flex-wrap items-baseline justify-between gap-2 text-sm">
            <span className="font-semibold text-foreground">{t("levelProgress")}</span>
            <span className="text-muted-foreground" dir="ltr" data-testid="level-xp">
              {progress?.xp ?? 0} / {levelInfo.xpForNext} {t("common:xp")}
            </span>
          </div>
          <div className="mt-1 h-2.5 overflow-hidden rounded-full bg-muted">
            <div
              className="h-full rounded-full bg-gradient-to-r from-[#4d00ff] to-[#ff0a54] transition-[width] duration-1000"
              style={{ width: `${grown && progress ? levelInfo.progress : 0}%` }}
            />
          </div>
        </div>
      </section>

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3 xl:grid-cols-4">
        <div className="flex min-w-0 flex-col gap-4">
          <SecurityPowerCard shown={shown} />
          <SecurityBuddy />
          <QuestCard tasks={tasks} summary={summary} />
        </div>
        <div className="flex min-w-0 flex-col gap-4 lg:col-span-2 xl:col-span-3">
          <ToolCards />
          <RecentActivities activities={activities} />
        </div>
      </div>
    </div>
  );
}
