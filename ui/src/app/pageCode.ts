import type { ComponentType } from "react";
import type { DashboardRoute } from "@/tools/registry";

export type PageCode = () => Promise<{ default: ComponentType }>;

/**
 * The code of each dashboard page, by its route in the tool registry. Each page
 * is its own chunk, fetched from the embedded files on first visit (or ahead,
 * by whoever calls the loader early). A registry entry without code here, or
 * code for a route the registry lacks, fails the type check.
 */
export const PAGE_CODE = {
  "link-scanner": () => import("@/features/linkScanner/LinkScannerPage"),
  "file-scanner": () => import("@/features/fileScanner/FileScannerPage"),
  metadata: () => import("@/features/photoPrivacy/PhotoMetadataPage"),
  "password-gen": () => import("@/features/passwordGenerator/PasswordGeneratorPage"),
  "password-check": () => import("@/features/passwordChecker/PasswordCheckerPage"),
  encryption: () => import("@/features/encryption/EncryptionPage"),
  vault: () => import("@/features/vault/VaultPage"),
  "ai-agent": () => import("@/features/assistant/AiAgentPage"),
  calculator: () => import("@/features/calculator/CalculatorPage"),
  "quiz-arena": () => import("@/features/quizArena/QuizArenaPage"),
  "phishing-dojo": () => import("@/features/phishingDojo/PhishingDojoPage"),
  "scenario-simulator": () => import("@/features/scenarioSimulator/ScenarioSimulatorPage"),
  "security-posture": () => import("@/features/securityPosture/SecurityPosturePage"),
  settings: () => import("@/features/settings/SettingsPage"),
} as const satisfies Record<DashboardRoute, PageCode>;

/** The feature folder of each dashboard page, whose text tables it reads. */
export const PAGE_FOLDER = {
  "link-scanner": "linkScanner",
  "file-scanner": "fileScanner",
  metadata: "photoPrivacy",
  "password-gen": "passwordGenerator",
  "password-check": "passwordChecker",
  encryption: "encryption",
  vault: "vault",
  "ai-agent": "assistant",
  calculator: "calculator",
  "quiz-arena": "quizArena",
  "phishing-dojo": "phishingDojo",
  "scenario-simulator": "scenarioSimulator",
  "security-posture": "securityPosture",
  settings: "settings",
} as const satisfies Record<DashboardRoute, string>;
