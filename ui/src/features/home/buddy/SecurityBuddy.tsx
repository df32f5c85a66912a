import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Bot, CheckCircle2, Circle } from "lucide-react";
import { cn } from "@/lib/cn";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { useBuddyStore } from "./buddyStore";
import { toolLabel } from "./challenges";
import { doneBadgeClass } from "./doneBadge";

export function SecurityBuddy() {
  const { t } = useTranslation("securityBuddy");
  const uid = useAuthStore((state) => state.user?.uid);
  const { challenges, loading, load, toggle } = useBuddyStore();
  const owner = useBuddyStore((state) => state.uid);

  useEffect(() => {
    // The progress as the store holds it now: the list is asked for once per visit.
    if (uid) void load(uid, useProgressStore.getState().progress);
  }, [uid, load]);

  const shownLoading = loading || owner !== uid;
  const done = challenges.filter((challenge) => challenge.completed).length;

  return (
    <section className="rounded-2xl border border-border bg-card p-4 shadow-sm" data-testid="security-buddy">
      <header className="flex flex-wrap items-center gap-3">
        <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-violet-500 to-fuchsia-500 text-white">
          <Bot size={20} aria-hidden />
        </span>
        <div className="min-w-0 flex-1 basis-32">
          <h2 className="font-display font-bold text-foreground">{t("title")}</h2>
          <p className="text-xs text-muted-foreground">{t("subtitle")}</p>
        </div>
        {!shownLoading && (
          <span
            role="status"
            className={cn("shrink-0 rounded-full px-2 py-0.5 text-xs font-semibold", doneBadgeClass(done))}
            data-testid="buddy-done"
          >
            {t("done", { count: done })}
          </span>
        )}
      </header>
      {shownLoading ? (
        <p className="mt-4 flex items-center gap-2 text-sm text-muted-foreground" role="status">
          <span className="size-4 animate-spin rounded-full border-2 border-primary/30 border-t-primary" aria-hidden />
          {t("generating")}
        </p>
      ) : (
        <ul className="mt-3 flex flex-col gap-2">
          {challenges.map((challenge, index) => (
            <li key={index}>
              <button
                type="button"
                onClick={() => toggle(index)}
                aria-pressed={challenge.completed}
                className="flex w-full items-start gap-2 rounded-xl border border-border p-2.5 text-start hover:bg-secondary/60"
                data-testid="buddy-challenge"
              >
                {challenge.completed ? (
                  <CheckCircle2 size={18} aria-hidden className="mt-0.5 shrink-0 text-green-500" />
                ) : (
                  <Circle size={18} aria-hidden className="mt-0.5 shrink-0 text-muted-foreground" />
                )}
                <span className="min-w-0 flex-1">
                  <span className="block" dir="auto" data-content>
                    <span
                      className={cn(
                        "block text-sm font-semibold text-foreground",
                        challenge.completed && "text-muted-foreground line-through",
                      )}
                      data-testid="buddy-title"
                    >
                      {String(challenge.title ?? "")}
                    </span>
                    <span className="block text-xs text-muted-foreground">{String(challenge.description ?? "")}</span>
                  </span>
                  {challenge.tool && !challenge.completed && (
                    <span
                      className="mt-1 inline-block rounded-md bg-primary/10 px-1.5 py-0.5 text-[11px] font-medium text-primary"
                      data-testid="buddy-open"
                    >
                      {t("open", { tool: "" })}
                      <span dir="ltr" data-content>
                        {toolLabel(String(challenge.tool))}
                      </span>
                    </span>
                  )}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
