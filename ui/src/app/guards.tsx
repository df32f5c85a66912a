import type { ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { useAuthStore } from "@/stores/authStore";

// Both guards decide on every render from the account alone, so a sign-in or
// sign-out anywhere hands the user over at once.

export function ProtectedRoute({ children }: { children: ReactNode }) {
  const user = useAuthStore((state) => state.user);
  return user ? <>{children}</> : <Navigate to="/login" replace />;
}

export function PublicRoute({ children }: { children: ReactNode }) {
  const user = useAuthStore((state) => state.user);
  return user ? <Navigate to="/dashboard" replace /> : <>{children}</>;
}
