// The one description of every page under /dashboard. The route table, the
// sidebar, the home page's tool cards and the activity-to-tool tables are all
// read from here, so a new tool is one entry (and its page's code in the app
// layer, which the type checker asks for).
import type { LucideIcon } from "lucide-react";
import {
  Archive,
  Bot,
  Calculator,
  ClipboardCheck,
  FileSearch,
  Fish,
  ImageOff,
  KeyRound,
  Link2,
  LockKeyhole,
  Route,
  Settings,
  ShieldCheck,
  Trophy,
} from "lucide-react";
import { ACTIVITY_POINTS, type ActivityType } from "@/progress/activities";

/** The tool groups, in the order the sidebar and the home page draw them. */
export const TOOL_GROUPS = [
  { id: "scanningTools", navHeading: "scanningTools", cardHeading: "dashboard:scanningTools" },
  { id: "passwordTools", navHeading: "passwordTools", cardHeading: "dashboard:passwordTools" },
  { id: "encryptionAndVault", navHeading: "encryptionAndVault", cardHeading: "dashboard:encryptionAndVault" },
  { id: "gameZone", navHeading: "gameZone", cardHeading: "dashboard:gameZone" },
  // No `dashboard:` key of its own: the home page shares the sidebar's heading.
  { id: "securityAssessment", navHeading: "securityAssessment", cardHeading: "nav:securityAssessment" },
] as const satisfies readonly {
  id: string;
  /** `nav:` key of the sidebar heading */
  navHeading: string;
  /** key, with its namespace, of the home page's heading */
  cardHeading: string;
}[];

export type ToolGroupId = (typeof TOOL_GROUPS)[number]["id"];

export interface DashboardPageEntry<Route extends string = string> {
  /** the path under /dashboard; for a tool, also its name on the tool-activity bus */
  route: Route;
  icon: LucideIcon;
  /**
   * The sidebar link: its `nav:` label and where it stands (before the groups,
   * in a group, or below the rule). None: the page is reached by its address.
   */
  nav?: { label: string; section: "top" | ToolGroupId | "bottom" };
  /** the home page's card (a grouped tool only); it shares the sidebar's label */
  card?: { /** `dashboard:` key */ description: string; /** the icon badge's colours */ tint: string };
  /** the action the page reports; its points are the card's badge */
  activity?: ActivityType;
  /** the activity types announced on the tool-activity bus under this tool's name */
  announces?: readonly ActivityType[];
}

/** In the route table's order; within a group, in the sidebar's and the cards' order. */
export const DASHBOARD_PAGES = [
  {
    route: "link-scanner",
    icon: Link2,
    nav: { label: "linkChecker", section: "scanningTools" },
    card: { description: "linkCheckerDesc", tint: "from-sky-500 to-cyan-500" },
    activity: "scan_link",
    announces: ["scan_link"],
  },
  {
    route: "file-scanner",
    icon: FileSearch,
    nav: { label: "fileChecker", section: "scanningTools" },
    card: { description: "fileCheckerDesc", tint: "from-indigo-500 to-sky-500" },
    activity: "scan_file",
    announces: ["scan_file"],
  },
  {
    route: "metadata",
    icon: ImageOff,
    nav: { label: "photoSecrets", section: "scanningTools" },
    card: { description: "photoSecretsDesc", tint: "from-pink-500 to-rose-500" },
    activity: "scan_image",
    announces: ["scan_image"],
  },
  {
    route: "password-gen",
    icon: KeyRound,
    nav: { label: "makePassword", section: "passwordTools" },
    card: { description: "makePasswordDesc", tint: "from-amber-500 to-orange-500" },
    activity: "generate_password",
    announces: ["generate_password"],
  },
  {
    route: "password-check",
    icon: ShieldCheck,
    nav: { label: "testPassword", section: "passwordTools" },
    card: { description: "testPasswordDesc", tint: "from-emerald-500 to-teal-500" },
    activity: "check_password",
    announces: ["check_password"],
  },
  {
    route: "encryption",
    icon: LockKeyhole,
    nav: { label: "secretCodes", section: "encryptionAndVault" },
    card: { description: "secretCodesDesc", tint: "from-violet-500 to-purple-500" },
    activity: "generate_encryption",
    announces: ["generate_encryption"],
  },
  {
    route: "vault",
    icon: Archive,
    nav: { label: "treasureBox", section: "encryptionAndVault" },
    card: { description: "treasureBoxDesc", tint: "from-yellow-500 to-amber-600" },
    activity: "create_credential",
    announces: ["create_credential"],
  },
  { route: "ai-agent", icon: Bot, nav: { label: "askRivo", section: "top" }, activity: "chat_ai" },
  { route: "calculator", icon: Calculator },
  {
    route: "quiz-arena",
    icon: Trophy,
    nav: { label: "quizArena", section: "gameZone" },
    card: { description: "quizArenaDesc", tint: "from-orange-500 to-red-500" },
    activity: "quiz_round",
    announces: ["quiz_round"],
  },
  {
    route: "phishing-dojo",
    icon: Fish,
    nav: { label: "phishingDojo", section: "gameZone" },
    card: { description: "phishingDojoDesc", tint: "from-cyan-500 to-blue-600" },
    activity: "phishing_round",
    announces: ["phishing_round", "ai_phishing_round"],
  },
  {
    route: "scenario-simulator",
    icon: Route,
    nav: { label: "scenarioSim", section: "gameZone" },
    card: { description: "scenarioSimDesc", tint: "from-fuchsia-500 to-pink-500" },
    activity: "scenario_simulator",
  },
  {
    route: "security-posture",
    icon: ClipboardCheck,
    nav: { label: "securityPosture", section: "securityAssessment" },
    card: { description: "securityPostureDesc", tint: "from-lime-500 to-green-600" },
    activity: "security_posture",
  },
  { route: "settings", icon: Settings, nav: { label: "settings", section: "bottom" } },
] as const satisfies readonly DashboardPageEntry[];

type Entry = (typeof DASHBOARD_PAGES)[number];

export type DashboardRoute = Entry["route"];

/** A tool that announces its actions on the tool-activity bus. */
export type ToolName = Extract<Entry, { announces: readonly ActivityType[] }>["route"];

export const DASHBOARD_PATH = "/dashboard";

export function dashboardPath(route: DashboardRoute): string {
  return `${DASHBOARD_PATH}/${route}`;
}

export type RegisteredPage = DashboardPageEntry<DashboardRoute>;

/** The registry as entries of one shape, for code that reads any of their fields. */
export const REGISTERED_PAGES: readonly RegisteredPage[] = DASHBOARD_PAGES;
const pages = REGISTERED_PAGES;

/** The pages whose sidebar link stands in the given section, in registry order. */
export function pagesInSection(section: NonNullable<DashboardPageEntry["nav"]>["section"]): readonly RegisteredPage[] {
  return pages.filter((page) => page.nav?.section === section);
}

/** The XP a tool's card shows: the points its reported action earns. */
export function cardXp(page: DashboardPageEntry): number {
  return page.activity ? ACTIVITY_POINTS[page.activity] : 0;
}

/** Activity type to the tool announced with it. */
export const ACTIVITY_TOOL_ROUTES: Readonly<Partial<Record<ActivityType, ToolName>>> = Object.fromEntries(
  pages.flatMap((page) => (page.announces ?? []).map((type) => [type, page.route])),
);

/** Tool to the activity types announced with it. */
export const TOOL_ACTIVITY_TYPES: Readonly<Record<ToolName, readonly ActivityType[]>> = Object.fromEntries(
  pages.filter((page) => page.announces?.length).map((page) => [page.route, page.announces]),
) as Record<ToolName, readonly ActivityType[]>;
