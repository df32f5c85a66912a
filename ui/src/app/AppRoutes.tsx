import { lazy, Suspense, type ReactNode } from "react";
import { Route, Routes } from "react-router-dom";
import { PlaceholderPage } from "@/components/PlaceholderPage";
import { ProtectedRoute, PublicRoute, Redirect } from "./guards";
import { PageLoading } from "./PageLoading";
import { DASHBOARD_CHILDREN } from "./dashboardPages";
import { prefetchableLazy } from "./prefetchableLazy";

// Every page is its own chunk, fetched from the embedded files on first visit
// (the dashboard's children: ./pageCode, usually fetched ahead, see
// pagePrefetch); so is the dashboard's frame, which the first screen (sign-in)
// never draws.
const DashboardLayout = lazy(() => import("./DashboardLayout"));
const signIn = prefetchableLazy(() => import("@/features/auth/LoginPage"));
const LoginPage = signIn.Component;
const RegisterPage = lazy(() => import("@/features/auth/RegisterPage"));
const ForgotPasswordPage = lazy(() => import("@/features/auth/ForgotPasswordPage"));
const TermsPage = lazy(() => import("@/features/legal/TermsPage"));
const PrivacyPage = lazy(() => import("@/features/legal/PrivacyPage"));
const HomePage = lazy(() => import("@/features/home/HomePage"));

/**
 * Starts fetching the sign-in page while the account state is still awaited:
 * it is the usual first screen, and its code need not wait for the account.
 */
export function prefetchSignInPage(): void {
  signIn.prefetch();
}

function Page({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PageLoading />}>{children}</Suspense>;
}

// Paths outside this table match nothing and leave the content area empty.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Redirect to="/login" />} />
      <Route
        path="/login"
        element={
          <PublicRoute>
            <Page>
              <LoginPage />
            </Page>
          </PublicRoute>
        }
      />
      <Route
        path="/register"
        element={
          <PublicRoute>
            <Page>
              <RegisterPage />
            </Page>
          </PublicRoute>
        }
      />
      <Route
        path="/forgot-password"
        element={
          <PublicRoute>
            <Page>
              <ForgotPasswordPage />
            </Page>
          </PublicRoute>
        }
      />
      <Route
        path="/terms"
        element={
          <Page>
            <TermsPage />
          </Page>
        }
      />
      <Route
        path="/privacy"
        element={
          <Page>
            <PrivacyPage />
          </Page>
        }
      />
      <Route
        path="/dashboard"
        element={
          <ProtectedRoute>
            <Page>
              <DashboardLayout />
            </Page>
          </ProtectedRoute>
        }
      >
        <Route index element={<HomePage />} />
        {DASHBOARD_CHILDREN.map(({ route, page: { Component } }) => (
          <Route key={route} path={route} element={<Component />} />
        ))}
        <Route path="*" element={<PlaceholderPage title="Page Not Found" />} />
      </Route>
    </Routes>
  );
}
