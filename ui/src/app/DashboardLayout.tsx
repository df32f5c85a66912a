import { Suspense, useEffect, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router-dom";
import { AnimatePresence, motion } from "motion/react";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import FloatingAssistant from "@/features/floatingAssistant/FloatingAssistant";
import { ASSISTANT_LANE_WIDTH } from "@/features/floatingAssistant/dragPosition";
import { useBuddyTracking } from "@/features/home/buddy/useBuddyTracking";
import { useAvatar } from "@/hooks/useAvatar";
import { useEscapeKey } from "@/hooks/useEscapeKey";
import { useAccountName } from "@/hooks/useAccountName";
import { levelTier } from "@/progress/levels";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { dashboardPath } from "@/tools/registry";
import { logOut } from "@/stores/session";
import { DashboardHeader } from "./dashboard/DashboardHeader";
import { Sidebar } from "./dashboard/Sidebar";
import { PREFETCHABLE_PAGES } from "./dashboardPages";
import { usePagePrefetch } from "./pagePrefetch";
import { PageLoading } from "./PageLoading";
import { TITLE_BAR_HEIGHT } from "./TitleBar";

/** The frame of every /dashboard page: sidebar (a drawer on narrow windows), header, the page. */
export default function DashboardLayout() {
  const { t, i18n } = useTranslation("nav");
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const user = useAuthStore((state) => state.user);
  const progress = useProgressStore((state) => state.progress);
  const fetchProgress = useProgressStore((state) => state.fetchProgress);
  const picture = useAvatar(user?.uid);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const [assistantLane, setAssistantLane] = useState<HTMLDivElement | null>(null);
  const [tipSlot, setTipSlot] = useState<HTMLDivElement | null>(null);
  const prefetch = usePagePrefetch(PREFETCHABLE_PAGES);

  const uid = user?.uid;
  // For the whole signed-in session, not only while the home page shows.
  useBuddyTracking(uid);
  useEffect(() => {
    if (uid) void fetchProgress(uid);
  }, [uid, fetchProgress]);

  const name = useAccountName();
  const level = progress?.level || 1;
  const tier = levelTier(level);

  async function handleLogOut() {
    setLoggingOut(true);
    try {
      await logOut();
      navigate("/login");
    } catch (failure) {
      console.error("Failed to log out:", failure);
    } finally {
      setLoggingOut(false);
    }
  }

  const floating = pathname !== dashboardPath("ai-agent");
  const closeDrawer = () => setDrawerOpen(false);
  useEscapeKey(closeDrawer, drawerOpen);
  // The drawer comes in from the start side: the right in Arabic.
  const drawerFrom = i18n.dir() === "rtl" ? "100%" : "-100%";

  return (
    <div className="flex h-full min-h-0" data-testid="dashboard-layout">
      <aside className="hidden w-64 shrink-0 border-e border-border bg-card/60 md:block" {...prefetch}>
        <Sidebar onLogOut={handleLogOut} loggingOut={loggingOut} />
      </aside>
      <AnimatePresence>
        {drawerOpen && (
          <div className="fixed inset-0 top-[38px] z-40 md:hidden">
            <motion.div
              className="absolute inset-0 bg-black/50"
              onClick={closeDrawer}
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              data-testid="drawer-backdrop"
            />
            <motion.aside
              className="absolute inset-y-0 start-0 w-[280px] max-w-[85%] border-e border-border bg-card shadow-xl"
              initial={{ x: drawerFrom }}
              animate={{ x: 0 }}
              exit={{ x: drawerFrom }}
              transition={{ type: "tween", duration: 0.25 }}
              data-testid="drawer"
              {...prefetch}
            >
              <button
                type="button"
                onClick={closeDrawer}
                aria-label={t("closeMenu")}
                className="absolute end-2 top-2 z-10 flex size-9 items-center justify-center rounded-lg text-muted-foreground hover:bg-secondary"
              >
                <X size={18} aria-hidden />
              </button>
              <Sidebar onNavigate={closeDrawer} onLogOut={handleLogOut} loggingOut={loggingOut} />
            </motion.aside>
          </div>
        )}
      </AnimatePresence>
      <main className="flex min-w-0 flex-1 flex-col">
        <DashboardHeader
          name={name}
          picture={picture}
          level={level}
          tier={tier}
          streakDays={progress?.streakDays ?? 0}
          xp={progress ? progress.xp : null}
          onOpenMenu={() => setDrawerOpen(true)}
        />
        {/* The floating assistant has a lane of its own at the end side and shows its tips
            beneath the page: neither ever lies over a control of the page. */}
        <div className="flex min-h-0 flex-1">
          <div className="flex min-w-0 flex-1 flex-col">
            <div className="min-h-0 flex-1 overflow-y-auto" data-testid="dashboard-content">
              {/* The page sits one plain block below the scroller: WebKit counts a centred (auto-margin)
                  child of a right-to-left scroller, whose scrollbar stands on the left, as 8 px of
                  sideways overflow. The assistant page fills the height. */}
              <div data-testid="dashboard-page" className={floating ? undefined : "h-full"}>
                <Suspense fallback={<PageLoading />}>
                  <Outlet />
                </Suspense>
              </div>
            </div>
            {floating && <div ref={setTipSlot} data-testid="assistant-tip-slot" className="shrink-0" />}
          </div>
          {floating && (
            <div ref={setAssistantLane} data-testid="assistant-lane" className="shrink-0" style={{ width: ASSISTANT_LANE_WIDTH }} />
          )}
        </div>
      </main>
      {floating && <FloatingAssistant topInset={TITLE_BAR_HEIGHT} lane={assistantLane} tipSlot={tipSlot} />}
    </div>
  );
}
