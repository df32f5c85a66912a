import type { LucideIcon } from "lucide-react";
import { Archive, ClipboardCheck, FileSearch, Fish, ImageOff, KeyRound, Link2, LockKeyhole, Route, ShieldCheck, Trophy } from "lucide-react";

export interface ToolCard {
  /** `nav:` key */
  name: string;
  /** `dashboard:` key */
  description: string;
  to: string;
  xp: number;
  icon: LucideIcon;
  /** the icon badge's colours */
  tint: string;
}

export interface ToolGroup {
  /** key with its namespace */
  heading: string;
  cards: readonly ToolCard[];
}

export const TOOL_GROUPS: readonly ToolGroup[] = [
  {
    heading: "dashboard:scanningTools",
    cards: [
      { name: "linkChecker", description: "linkCheckerDesc", to: "/dashboard/link-scanner", xp: 10, icon: Link2, tint: "from-sky-500 to-cyan-500" },
      { name: "fileChecker", description: "fileCheckerDesc", to: "/dashboard/file-scanner", xp: 15, icon: FileSearch, tint: "from-indigo-500 to-sky-500" },
      { name: "photoSecrets", description: "photoSecretsDesc", to: "/dashboard/metadata", xp: 10, icon: ImageOff, tint: "from-pink-500 to-rose-500" },
    ],
  },
  {
    heading: "dashboard:passwordTools",
    cards: [
      { name: "makePassword", description: "makePasswordDesc", to: "/dashboard/password-gen", xp: 5, icon: KeyRound, tint: "from-amber-500 to-orange-500" },
      { name: "testPassword", description: "testPasswordDesc", to: "/dashboard/password-check", xp: 3, icon: ShieldCheck, tint: "from-emerald-500 to-teal-500" },
    ],
  },
  {
    heading: "dashboard:encryptionAndVault",
    cards: [
      { name: "secretCodes", description: "secretCodesDesc", to: "/dashboard/encryption", xp: 5, icon: LockKeyhole, tint: "from-violet-500 to-purple-500" },
      { name: "treasureBox", description: "treasureBoxDesc", to: "/dashboard/vault", xp: 20, icon: Archive, tint: "from-yellow-500 to-amber-600" },
    ],
  },
  {
    heading: "dashboard:gameZone",
    cards: [
      { name: "quizArena", description: "quizArenaDesc", to: "/dashboard/quiz-arena", xp: 15, icon: Trophy, tint: "from-orange-500 to-red-500" },
      { name: "phishingDojo", description: "phishingDojoDesc", to: "/dashboard/phishing-dojo", xp: 15, icon: Fish, tint: "from-cyan-500 to-blue-600" },
      { name: "scenarioSim", description: "scenarioSimDesc", to: "/dashboard/scenario-simulator", xp: 15, icon: Route, tint: "from-fuchsia-500 to-pink-500" },
    ],
  },
  {
    heading: "nav:securityAssessment",
    cards: [
      { name: "securityPosture", description: "securityPostureDesc", to: "/dashboard/security-posture", xp: 25, icon: ClipboardCheck, tint: "from-lime-500 to-green-600" },
    ],
  },
];
