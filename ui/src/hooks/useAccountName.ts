import { displayNameOf } from "@/lib/displayName";
import { useAuthStore } from "@/stores/authStore";

/** The signed-in account's shown name; follows a rename at once. */
export function useAccountName(): string {
  const user = useAuthStore((state) => state.user);
  useAuthStore((state) => state.profileRevision);
  return displayNameOf(user);
}
