import type { LucideIcon } from "lucide-react";
import {
  Archive,
  Bot,
  ClipboardCheck,
  FileSearch,
  Fish,
  House,
  ImageOff,
  KeyRound,
  Link2,
  LockKeyhole,
  Route,
  ShieldCheck,
  Trophy,
} from "lucide-react";

export interface NavLinkEntry {
  /** `nav:` key of the label */
  label: string;
  to: string;
  icon: LucideIcon;
}

export interface NavGroup {
  /** `nav:` key of the heading */
  heading: string;
  links: readonly NavLinkEntry[];
}

export const HOME_LINK: NavLinkEntry = { label: "home", to: "/dashboard", icon: House };
export const ASK_RIVO_LINK: NavLinkEntry = { label: "askRivo", to: "/dashboard/ai-agent", icon: Bot };

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    heading: "scanningTools",
    links: [
      { label: "linkChecker", to: "/dashboard/link-scanner", icon: Link2 },
      { label: "fileChecker", to: "/dashboard/file-scanner", icon: FileSearch },
      { label: "photoSecrets", to: "/dashboard/metadata", icon: ImageOff },
    ],
  },
  {
    heading: "passwordTools",
    links: [
      { label: "makePassword", to: "/dashboard/password-gen", icon: KeyRound },
      { label: "testPassword", to: "/dashboard/password-check", icon: ShieldCheck },
    ],
  },
  {
    heading: "encryptionAndVault",
    links: [
      { label: "secretCodes", to: "/dashboard/encryption", icon: LockKeyhole },
      { label: "treasureBox", to: "/dashboard/vault", icon: Archive },
    ],
  },
  {
    heading: "gameZone",
    links: [
      { label: "quizArena", to: "/dashboard/quiz-arena", icon: Trophy },
      { label: "phishingDojo", to: "/dashboard/phishing-dojo", icon: Fish },
      { label: "scenarioSim", to: "/dashboard/scenario-simulator", icon: Route },
    ],
  },
  {
    heading: "securityAssessment",
    links: [{ label: "securityPosture", to: "/dashboard/security-posture", icon: ClipboardCheck }],
  },
];
