import { Navigate, Outlet, Route, Routes } from "react-router-dom";
import LoginPage from "@/features/auth/LoginPage";
import RegisterPage from "@/features/auth/RegisterPage";
import ForgotPasswordPage from "@/features/auth/ForgotPasswordPage";
import DashboardPlaceholder from "@/features/dashboard-placeholder/DashboardPlaceholder";
import { ProtectedRoute, PublicRoute } from "./guards";
import { PlaceholderPage } from "./PlaceholderPage";

// Paths outside this table match nothing and leave the content area empty.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/login" replace />} />
      <Route path="/login" element={<PublicRoute><LoginPage /></PublicRoute>} />
      <Route path="/register" element={<PublicRoute><RegisterPage /></PublicRoute>} />
      <Route path="/forgot-password" element={<PublicRoute><ForgotPasswordPage /></PublicRoute>} />
      <Route path="/dashboard" element={<ProtectedRoute><Outlet /></ProtectedRoute>}>
        <Route index element={<DashboardPlaceholder />} />
        <Route path="*" element={<PlaceholderPage title="Page Not Found" />} />
      </Route>
    </Routes>
  );
}
