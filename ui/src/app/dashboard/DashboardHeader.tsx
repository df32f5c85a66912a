import { Flame, Menu } from "lucide-react";
import { useTranslation } from "react-i18next";
import { UserAvatar } from "@/components/UserAvatar";
import { cn } from "@/lib/cn";
import type { LevelTier } from "@/progress/levels";
import { ThemeToggle } from "@/theme/ThemeToggle";

interface DashboardHeaderProps {
  name: string;
  picture: string | null;
  level: number;
  tier: LevelTier;
  streakDays: number;
  /** the XP total once progress is loaded */
  xp: number | null;
  onOpenMenu: () => void;
}

export function DashboardHeader({ name, picture, level, tier, streakDays, xp, onOpenMenu }: DashboardHeaderProps) {
  const { t } = useTranslation(["nav", "common"]);
  // No backdrop blur: nothing passes under the header, so it would blur the plain
  // background only, and a software renderer pays for it on every frame drawn.
  return (
    <header className="flex h-16 shrink-0 items-center gap-3 border-b border-border bg-card/70 px-4" data-testid="dashboard-header">
      <button
        type="button"
        onClick={onOpenMenu}
        aria-label={t("openMenu")}
        className="flex size-10 items-center justify-center rounded-lg text-foreground hover:bg-secondary md:hidden"
      >
        <Menu size={20} aria-hidden />
      </button>
      <div className="hidden min-w-0 items-center gap-2 sm:flex">
        <span aria-hidden className="text-2xl">
          👋
        </span>
        <div className="min-w-0">
          <p className="truncate font-display font-bold text-foreground" data-testid="header-greeting">
            {t("greeting", { name })}
          </p>
          <p className="truncate text-xs text-muted-foreground">{t("readyMission")}</p>
        </div>
      </div>
      <div className="ms-auto flex shrink-0 items-center gap-2">
        {streakDays > 0 && (
          <span
            className="hidden items-center gap-1 rounded-full bg-orange-500/10 px-2.5 py-1 text-sm font-semibold text-orange-500 md:flex"
            data-testid="header-streak"
          >
            <Flame size={16} aria-hidden />
            {streakDays}
          </span>
        )}
        {xp !== null && (
          <span
            className="hidden rounded-full bg-primary/10 px-2.5 py-1 text-sm font-semibold text-primary md:inline"
            data-testid="header-xp"
          >
            {xp} {t("common:xp")}
          </span>
        )}
        <div className="h-10">
          <ThemeToggle className="rounded-lg" />
        </div>
        <div className="relative" title={`Level ${level} - ${tier}`} data-testid="header-avatar">
          <UserAvatar name={name} picture={picture} tier={tier} className="size-10 text-lg" />
          <span
            className={cn(
              "absolute -end-1 -bottom-1 flex size-5 items-center justify-center rounded-full border-2 border-card text-[10px] font-bold text-white",
              tier === "Gold" ? "animate-pulse bg-purple-600" : tier === "Silver" ? "bg-blue-500" : "bg-orange-500",
            )}
            data-testid="header-level"
          >
            {level}
          </span>
        </div>
        <span
          className="hidden rounded-md border border-border px-2 py-0.5 text-xs font-semibold whitespace-nowrap text-muted-foreground md:inline"
          data-testid="header-tier"
        >
          {tier} Hygiene
        </span>
      </div>
    </header>
  );
}
