import { Link } from "react-router-dom";
import { useTranslation } from "react-i18next";
import type { LucideIcon } from "lucide-react";
import { ArrowRight, Check, Flame, Shield, Sparkles, Star, Trophy, Zap } from "lucide-react";
import { cn } from "@/lib/cn";
import { dateText } from "@/lib/dateText";
import type { ActivityEntry } from "@/services/activities";
import type { DailyTasksDoc, TaskSummary } from "@/progress/dailyTasks";
import { REGISTERED_PAGES } from "@/tools/registry";
import { relativeTime } from "./relativeTime";
import { TOOL_CARD_GROUPS } from "./toolCards";

// An action shows the icon of the page that reports it; the streak bonuses a flame.
const ACTIVITY_ICONS: Readonly<Record<string, LucideIcon>> = {
  ...Object.fromEntries(
    REGISTERED_PAGES.flatMap((page) => [page.activity, ...(page.announces ?? [])].flatMap((type) => (type ? [[type, page.icon]] : []))),
  ),
  quiz_streak: Flame,
  phishing_streak: Flame,
};

const CARD = "rounded-2xl border border-border bg-card p-4 shadow-sm";

export function SecurityPowerCard({ shown }: { shown: number }) {
  const { t } = useTranslation("dashboard");
  return (
    <section className={cn(CARD, "flex flex-col items-center gap-2")} data-testid="security-power">
      <h2 className="self-start font-display font-bold text-foreground">{t("securityPower")}</h2>
      <div className="relative size-32">
        <svg viewBox="0 0 100 100" className="size-full -rotate-90" aria-hidden>
          <circle cx="50" cy="50" r="42" fill="none" strokeWidth="8" className="stroke-muted" />
          <circle
            cx="50"
            cy="50"
            r="42"
            fill="none"
            strokeWidth="8"
            strokeLinecap="round"
            strokeDasharray={264}
            strokeDashoffset={264 - (264 * shown) / 100}
            className="stroke-primary"
            style={{ transition: "stroke-dashoffset 1s ease-out" }}
          />
        </svg>
        <span
          className="absolute inset-0 flex items-center justify-center font-display text-2xl font-bold text-foreground"
          data-testid="security-power-value"
          dir="ltr"
        >
          {shown}%
        </span>
      </div>
      <span className="flex items-center gap-1 rounded-full bg-green-500/15 px-2.5 py-1 text-xs font-semibold text-green-600 dark:text-green-400">
        <Shield size={12} aria-hidden />
        {t("strongShield")}
      </span>
    </section>
  );
}

export function QuestCard({ tasks, summary }: { tasks: DailyTasksDoc | null; summary: TaskSummary }) {
  const { t } = useTranslation(["dashboard", "common"]);
  return (
    <section className={CARD} data-testid="quests">
      <header className="flex items-center justify-between gap-2">
        <h2 className="font-display font-bold text-foreground">{t("todayQuests")}</h2>
        <span className="shrink-0 text-sm font-semibold text-primary" dir="ltr">
          {summary.completed}/{summary.total}
        </span>
      </header>
      <ul className="mt-3 flex flex-col gap-2">
        {(tasks?.tasks ?? []).map((task) => (
          <li key={task.id} className="flex items-center gap-2 text-sm">
            {task.completed ? (
              <span className="flex size-4 shrink-0 items-center justify-center rounded bg-green-500 text-white">
                <Check size={12} aria-hidden />
              </span>
            ) : (
              <span className="size-4 shrink-0 rounded border-2 border-muted-foreground/50" />
            )}
            <span className={cn("min-w-0 flex-1 text-foreground", task.completed && "text-muted-foreground line-through")}>
              {t(`tasks.${task.type}`)}
            </span>
            <span className="shrink-0 text-xs font-semibold text-amber-500" dir="ltr">
              +{task.points}
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function ToolCards() {
  const { t } = useTranslation(["dashboard", "nav", "common"]);
  return (
    <section className="flex flex-col gap-4" data-testid="tool-cards">
      <header className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 className="font-display text-xl font-bold text-foreground">{t("mySecurityTools")}</h2>
        <span className="flex items-center gap-1 text-sm text-muted-foreground">
          <Sparkles size={14} aria-hidden />
          {t("awesomeTools")}
        </span>
      </header>
      {TOOL_CARD_GROUPS.map((group) => (
        <div key={group.heading}>
          <h3 className="mb-2 text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t(group.heading)}</h3>
          <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
            {group.cards.map((card) => (
              <Link
                key={card.to}
                to={card.to}
                className="group flex min-w-0 items-center gap-3 rounded-xl border border-border bg-card p-3 shadow-sm transition-shadow hover:shadow-md"
                data-testid="tool-card"
              >
                <span
                  className={cn("flex size-10 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br text-white", card.tint)}
                >
                  <card.icon size={20} aria-hidden />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-semibold text-foreground">{t(`nav:${card.name}`)}</span>
                  <span className="block truncate text-xs text-muted-foreground">{t(card.description)}</span>
                  <span className="mt-0.5 flex items-center gap-1 text-xs font-semibold whitespace-nowrap text-amber-500">
                    <Zap size={12} aria-hidden />
                    <span dir="ltr">+{card.xp}</span> {t("common:xp")}
                  </span>
                </span>
                <ArrowRight size={16} aria-hidden className="shrink-0 text-muted-foreground rtl:rotate-180" />
              </Link>
            ))}
          </div>
        </div>
      ))}
    </section>
  );
}

function timeText(t: (key: string, options?: Record<string, unknown>) => string, value: unknown, language: string): string {
  const when = relativeTime(value);
  switch (when.kind) {
    case "justNow":
      return t("timeJustNow");
    case "minutes":
      return t("timeMinutesAgo", { count: when.count });
    case "hours":
      return t("timeHoursAgo", { count: when.count });
    case "days":
      return t("timeDaysAgo", { count: when.count });
    case "date":
      return dateText(when.date, language);
  }
}

export function RecentActivities({ activities }: { activities: readonly ActivityEntry[] }) {
  const { t, i18n } = useTranslation(["dashboard", "common"]);
  const shown = activities.slice(0, 5);
  return (
    <section className={CARD} data-testid="recent-activities">
      <header className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 className="flex items-center gap-2 font-display font-bold text-foreground">
          <Trophy size={18} aria-hidden className="text-amber-500" />
          {t("recentWins")}
        </h2>
        <span className="text-xs text-muted-foreground" data-testid="recent-count">
          {t("recentActions", { count: shown.length })}
        </span>
      </header>
      {shown.length === 0 ? (
        <p className="mt-3 text-sm text-muted-foreground">{t("noActivities")}</p>
      ) : (
        <ul className="mt-3 flex flex-col gap-2">
          {shown.map((activity) => {
            const Icon = ACTIVITY_ICONS[activity.type] ?? Star;
            return (
              <li key={activity.id} className="flex items-center gap-3 rounded-xl bg-muted/50 p-2.5 text-sm" data-testid="recent-activity">
                <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/15 text-primary">
                  <Icon size={14} aria-hidden />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate font-medium text-foreground">
                    {t(`activities.${activity.type}`, { defaultValue: activity.description })}
                  </span>
                  <span className="block text-xs text-muted-foreground">{timeText(t, activity.createdAt, i18n.language)}</span>
                </span>
                <span className="shrink-0 text-xs font-semibold whitespace-nowrap text-amber-500" dir="ltr">
                  +{activity.points} {t("common:xp")}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
