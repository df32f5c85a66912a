import type { ReactNode } from "react";
import { Navigate, useLocation } from "react-router-dom";
import { useAuthStore } from "@/stores/authStore";

/**
 * Leads every new history entry of its path on to `to`. A plain <Navigate>
 * leads on once per mount: a visit back to the path that comes before its own
 * redirect was drawn lands in the same render (location updates are
 * transitions), leaves it mounted, and the window stays on the path with an
 * empty content area. A new entry has a new key, so it mounts anew.
 */
export function Redirect({ to }: { to: string }) {
  const { key } = useLocation();
  return <Navigate key={key} to={to} replace />;
}

// Both guards decide on every render from the account alone, so a sign-in or
// sign-out anywhere hands the user over at once.

export function ProtectedRoute({ children }: { children: ReactNode }) {
  const user = useAuthStore((state) => state.user);
  return user ? <>{children}</> : <Redirect to="/login" />;
}

export function PublicRoute({ children }: { children: ReactNode }) {
  const user = useAuthStore((state) => state.user);
  return user ? <Redirect to="/dashboard" /> : <>{children}</>;
}
