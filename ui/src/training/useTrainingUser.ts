import { useEffect } from "react";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";

/** The signed-in user's id, with their progress fetched whenever it changes. */
export function useTrainingUser(): string | null {
  const uid = useAuthStore((state) => state.user?.uid ?? null);
  const fetchProgress = useProgressStore((state) => state.fetchProgress);
  useEffect(() => {
    if (uid) void fetchProgress(uid);
  }, [uid, fetchProgress]);
  return uid;
}
