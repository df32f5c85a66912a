// The start-up order: translations (their module sets the translator up), then
// the hosted service and its account events, then the view (main.tsx).
import "@/i18n/windowTranslator";
import { isHostedConfigured } from "@/services/config";
import { initHosted, subscribeAccount } from "@/services/firebase";
import { useAuthStore } from "@/stores/authStore";
import { applyAccountEvent } from "@/stores/session";

let unsubscribe: (() => void) | null = null;

/** Brings the shared services up once; answers the account unsubscribe. */
export function boot(): () => void {
  if (unsubscribe) return unsubscribe;
  if (!isHostedConfigured()) return () => undefined;
  try {
    initHosted();
    const stop = subscribeAccount(applyAccountEvent);
    unsubscribe = () => {
      stop();
      unsubscribe = null;
    };
    return unsubscribe;
  } catch (error) {
    console.error("Hosted service did not start:", error);
    useAuthStore.getState().setLoading(false);
    return () => undefined;
  }
}
