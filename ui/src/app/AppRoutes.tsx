import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { PlaceholderPage } from "@/components/PlaceholderPage";
import { ProtectedRoute, PublicRoute } from "./guards";
import { PageLoading } from "./PageLoading";
import type { PrefetchablePage } from "./pagePrefetch";
import { prefetchableLazy } from "./prefetchableLazy";

/** A dashboard page whose code (and its folder's texts) can be fetched before its first visit. */
function dashboardPage(folder: string, load: () => Promise<{ default: ComponentType<object> }>) {
  const page = prefetchableLazy(load);
  return Object.assign(page.Component, { folder, prefetch: page.prefetch });
}

// Every page is its own chunk, fetched from the embedded files on first visit
// (a dashboard page usually ahead of it, see pagePrefetch); so is the
// dashboard's frame, which the first screen (sign-in) never draws.
const DashboardLayout = lazy(() => import("./DashboardLayout"));
const signIn = prefetchableLazy(() => import("@/features/auth/LoginPage"));
const LoginPage = signIn.Component;
const RegisterPage = lazy(() => import("@/features/auth/RegisterPage"));
const ForgotPasswordPage = lazy(() => import("@/features/auth/ForgotPasswordPage"));
const TermsPage = lazy(() => import("@/features/legal/TermsPage"));
const PrivacyPage = lazy(() => import("@/features/legal/PrivacyPage"));
const HomePage = lazy(() => import("@/features/home/HomePage"));
const LinkScannerPage = dashboardPage("linkScanner", () => import("@/features/linkScanner/LinkScannerPage"));
const FileScannerPage = dashboardPage("fileScanner", () => import("@/features/fileScanner/FileScannerPage"));
const PhotoMetadataPage = dashboardPage("photoPrivacy", () => import("@/features/photoPrivacy/PhotoMetadataPage"));
const PasswordGeneratorPage = dashboardPage("passwordGenerator", () => import("@/features/passwordGenerator/PasswordGeneratorPage"));
const PasswordCheckerPage = dashboardPage("passwordChecker", () => import("@/features/passwordChecker/PasswordCheckerPage"));
const EncryptionPage = dashboardPage("encryption", () => import("@/features/encryption/EncryptionPage"));
const VaultPage = dashboardPage("vault", () => import("@/features/vault/VaultPage"));
const AssistantPage = dashboardPage("assistant", () => import("@/features/assistant/AssistantPage"));
const CalculatorPage = dashboardPage("calculator", () => import("@/features/calculator/CalculatorPage"));
const QuizArenaPage = dashboardPage("quizArena", () => import("@/features/quizArena/QuizArenaPage"));
const PhishingDojoPage = dashboardPage("phishingDojo", () => import("@/features/phishingDojo/PhishingDojoPage"));
const ScenarioSimulatorPage = dashboardPage("scenarioSimulator", () => import("@/features/scenarioSimulator/ScenarioSimulatorPage"));
const SecurityPosturePage = dashboardPage("securityPosture", () => import("@/features/securityPosture/SecurityPosturePage"));
const SettingsPage = dashboardPage("settings", () => import("@/features/settings/SettingsPage"));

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

/** The dashboard's children, by path under /dashboard. */
export const DASHBOARD_PAGES = [
  ["link-scanner", LinkScannerPage],
  ["file-scanner", FileScannerPage],
  ["metadata", PhotoMetadataPage],
  ["password-gen", PasswordGeneratorPage],
  ["password-check", PasswordCheckerPage],
  ["encryption", EncryptionPage],
  ["vault", VaultPage],
  ["ai-agent", AssistantPage],
  ["calculator", CalculatorPage],
  ["quiz-arena", QuizArenaPage],
  ["phishing-dojo", PhishingDojoPage],
  ["scenario-simulator", ScenarioSimulatorPage],
  ["security-posture", SecurityPosturePage],
  ["settings", SettingsPage],
] as const;

/** What the sidebar may fetch ahead: every dashboard page. */
export const PREFETCHABLE_PAGES: readonly PrefetchablePage[] = DASHBOARD_PAGES.map(([path, page]) => ({
  path: `/dashboard/${path}`,
  code: page.prefetch,
  folder: page.folder,
}));

// Paths outside this table match nothing and leave the content area empty.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/login" replace />} />
      <Route path="/login" element={<PublicRoute><Page><LoginPage /></Page></PublicRoute>} />
      <Route path="/register" element={<PublicRoute><Page><RegisterPage /></Page></PublicRoute>} />
      <Route path="/forgot-password" element={<PublicRoute><Page><ForgotPasswordPage /></Page></PublicRoute>} />
      <Route path="/terms" element={<Page><TermsPage /></Page>} />
      <Route path="/privacy" element={<Page><PrivacyPage /></Page>} />
      <Route path="/dashboard" element={<ProtectedRoute><Page><DashboardLayout /></Page></ProtectedRoute>}>
        <Route index element={<HomePage />} />
        {DASHBOARD_PAGES.map(([path, Component]) => (
          <Route key={path} path={path} element={<Component />} />
        ))}
        <Route path="*" element={<PlaceholderPage title="Page Not Found" />} />
      </Route>
    </Routes>
  );
}
