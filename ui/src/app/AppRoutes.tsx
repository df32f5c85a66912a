import { lazy, Suspense, type ReactNode } from "react";
import { Route, Routes } from "react-router-dom";
import { PlaceholderPage } from "@/components/PlaceholderPage";
import { ProtectedRoute, PublicRoute, Redirect } from "./guards";
import { PageLoading } from "./PageLoading";
import { prefetchableLazy } from "./prefetchableLazy";

// Every page is its own chunk, fetched from the embedded files on first visit;
// so is the dashboard's frame, which the first screen (sign-in) never draws.
const DashboardLayout = lazy(() => import("./DashboardLayout"));
const signIn = prefetchableLazy(() => import("@/features/auth/LoginPage"));
const LoginPage = signIn.Component;
const RegisterPage = lazy(() => import("@/features/auth/RegisterPage"));
const ForgotPasswordPage = lazy(() => import("@/features/auth/ForgotPasswordPage"));
const TermsPage = lazy(() => import("@/features/legal/TermsPage"));
const PrivacyPage = lazy(() => import("@/features/legal/PrivacyPage"));
const HomePage = lazy(() => import("@/features/home/HomePage"));
const LinkScannerPage = lazy(() => import("@/features/linkScanner/LinkScannerPage"));
const FileScannerPage = lazy(() => import("@/features/fileScanner/FileScannerPage"));
const PhotoMetadataPage = lazy(() => import("@/features/photoPrivacy/PhotoMetadataPage"));
const PasswordGeneratorPage = lazy(() => import("@/features/passwordGenerator/PasswordGeneratorPage"));
const PasswordCheckerPage = lazy(() => import("@/features/passwordChecker/PasswordCheckerPage"));
const EncryptionPage = lazy(() => import("@/features/encryption/EncryptionPage"));
const VaultPage = lazy(() => import("@/features/vault/VaultPage"));
const AssistantPage = lazy(() => import("@/features/assistant/AssistantPage"));
const CalculatorPage = lazy(() => import("@/features/calculator/CalculatorPage"));
const QuizArenaPage = lazy(() => import("@/features/quizArena/QuizArenaPage"));
const PhishingDojoPage = lazy(() => import("@/features/phishingDojo/PhishingDojoPage"));
const ScenarioSimulatorPage = lazy(() => import("@/features/scenarioSimulator/ScenarioSimulatorPage"));
const SecurityPosturePage = lazy(() => import("@/features/securityPosture/SecurityPosturePage"));
const SettingsPage = lazy(() => import("@/features/settings/SettingsPage"));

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

// Paths outside this table match nothing and leave the content area empty.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<Redirect to="/login" />} />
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
