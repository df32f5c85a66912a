import { useAuthStore } from "@/stores/authStore";
import { AppRoutes } from "./AppRoutes";
import { LoadingScreen } from "./LoadingScreen";
import { ScrollToTop } from "./ScrollToTop";
import { TitleBar } from "./TitleBar";

export function App() {
  const loading = useAuthStore((state) => state.loading);
  // The content area scrolls on its own; it is deliberately not a vertical
  // scroll area, so the scroll reset reaches the page's own one.
  return (
    <div className="flex h-screen flex-col overflow-hidden bg-background text-foreground">
      {/* Mounted anew with the routes, so it asks for the maximised state again. */}
      <TitleBar key={loading ? "start-up" : "routes"} />
      <div className="relative min-h-0 flex-1 overflow-auto" data-testid="app-content">
        {loading ? (
          <LoadingScreen />
        ) : (
          <>
            <ScrollToTop />
            <AppRoutes />
          </>
        )}
      </div>
    </div>
  );
}
