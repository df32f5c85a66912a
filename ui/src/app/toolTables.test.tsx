import { afterEach, describe, expect, it } from "vitest";
import { cleanup, screen, within } from "@testing-library/react";
import { renderPage } from "@/testing/renderPage";
import { ACTIVITY_POINTS } from "@/progress/activities";
import { ACTIVITY_TOOL_ROUTES, DASHBOARD_PAGES, TOOL_ACTIVITY_TYPES, dashboardPath } from "@/tools/registry";
import { TOOL_CARD_GROUPS } from "@/features/home/toolCards";
import { ToolCards } from "@/features/home/HomeCards";
import sidebarRoutesOfTheWindowTests from "../../../tests/e2e/fixtures/sidebar-routes.json";
import { BOTTOM_LINKS, HOME_LINK, NAV_GROUPS, TOP_LINKS } from "./navigation";
import { Sidebar } from "./dashboard/Sidebar";

// The sidebar and the home cards as the product describes them: a fixture of
// its own, so a slip in the registry fails here instead of spreading everywhere.
const SIDEBAR = [
  ["", "home", "/dashboard"],
  ["", "askRivo", "/dashboard/ai-agent"],
  ["scanningTools", "linkChecker", "/dashboard/link-scanner"],
  ["scanningTools", "fileChecker", "/dashboard/file-scanner"],
  ["scanningTools", "photoSecrets", "/dashboard/metadata"],
  ["passwordTools", "makePassword", "/dashboard/password-gen"],
  ["passwordTools", "testPassword", "/dashboard/password-check"],
  ["encryptionAndVault", "secretCodes", "/dashboard/encryption"],
  ["encryptionAndVault", "treasureBox", "/dashboard/vault"],
  ["gameZone", "quizArena", "/dashboard/quiz-arena"],
  ["gameZone", "phishingDojo", "/dashboard/phishing-dojo"],
  ["gameZone", "scenarioSim", "/dashboard/scenario-simulator"],
  ["securityAssessment", "securityPosture", "/dashboard/security-posture"],
  ["", "settings", "/dashboard/settings"],
];

const CARDS = [
  ["dashboard:scanningTools", "linkChecker", "linkCheckerDesc", "/dashboard/link-scanner", 10],
  ["dashboard:scanningTools", "fileChecker", "fileCheckerDesc", "/dashboard/file-scanner", 15],
  ["dashboard:scanningTools", "photoSecrets", "photoSecretsDesc", "/dashboard/metadata", 10],
  ["dashboard:passwordTools", "makePassword", "makePasswordDesc", "/dashboard/password-gen", 5],
  ["dashboard:passwordTools", "testPassword", "testPasswordDesc", "/dashboard/password-check", 3],
  ["dashboard:encryptionAndVault", "secretCodes", "secretCodesDesc", "/dashboard/encryption", 5],
  ["dashboard:encryptionAndVault", "treasureBox", "treasureBoxDesc", "/dashboard/vault", 20],
  ["dashboard:gameZone", "quizArena", "quizArenaDesc", "/dashboard/quiz-arena", 15],
  ["dashboard:gameZone", "phishingDojo", "phishingDojoDesc", "/dashboard/phishing-dojo", 15],
  ["dashboard:gameZone", "scenarioSim", "scenarioSimDesc", "/dashboard/scenario-simulator", 15],
  ["nav:securityAssessment", "securityPosture", "securityPostureDesc", "/dashboard/security-posture", 25],
];

const REGISTERED_PATHS = new Set(DASHBOARD_PAGES.map((page) => dashboardPath(page.route)));

afterEach(cleanup);

describe("the tables derived from the tool registry", () => {
  it("give the sidebar its groups, labels and paths in order", () => {
    const derived = [
      ["", HOME_LINK.label, HOME_LINK.to],
      ...TOP_LINKS.map((link) => ["", link.label, link.to]),
      ...NAV_GROUPS.flatMap((group) => group.links.map((link) => [group.heading, link.label, link.to])),
      ...BOTTOM_LINKS.map((link) => ["", link.label, link.to]),
    ];
    expect(derived).toEqual(SIDEBAR);
  });

  it("give the home page its cards, each badge showing the points its action earns", () => {
    const derived = TOOL_CARD_GROUPS.flatMap((group) =>
      group.cards.map((card) => [group.heading, card.name, card.description, card.to, card.xp]),
    );
    expect(derived).toEqual(CARDS);
  });

  it("give progress the activity-to-tool tables", () => {
    expect(ACTIVITY_TOOL_ROUTES).toEqual({
      scan_link: "link-scanner",
      scan_file: "file-scanner",
      scan_image: "metadata",
      generate_password: "password-gen",
      check_password: "password-check",
      generate_encryption: "encryption",
      create_credential: "vault",
      quiz_round: "quiz-arena",
      phishing_round: "phishing-dojo",
      ai_phishing_round: "phishing-dojo",
    });
    expect(TOOL_ACTIVITY_TYPES).toEqual({
      "link-scanner": ["scan_link"],
      "file-scanner": ["scan_file"],
      metadata: ["scan_image"],
      "password-check": ["check_password"],
      "phishing-dojo": ["phishing_round", "ai_phishing_round"],
      "quiz-arena": ["quiz_round"],
      vault: ["create_credential"],
      encryption: ["generate_encryption"],
      "password-gen": ["generate_password"],
    });
  });

  it("give the window's own tests the sidebar they click through", () => {
    expect(sidebarRoutesOfTheWindowTests).toEqual(SIDEBAR.map(([, , path]) => path));
  });
});

describe("what the window draws agrees with the registry", () => {
  it("the sidebar links only to registered pages, in the registry's order", () => {
    renderPage("/dashboard", <Sidebar onLogOut={() => undefined} loggingOut={false} />);
    const drawn = within(screen.getByRole("navigation"))
      .getAllByRole("link")
      .map((link) => link.getAttribute("href"));
    expect(drawn).toEqual(SIDEBAR.map(([, , path]) => path));
    for (const path of drawn.slice(1)) expect(REGISTERED_PATHS).toContain(path);
  });

  it("each home card opens its registered page and shows that page's points", () => {
    renderPage("/dashboard", <ToolCards />);
    const drawn = screen.getAllByTestId("tool-card").map((card) => [card.getAttribute("href"), card.textContent]);
    const cardPages = DASHBOARD_PAGES.filter((page) => "card" in page);
    expect(drawn.map(([href]) => href).sort()).toEqual(cardPages.map((page) => dashboardPath(page.route)).sort());
    for (const page of cardPages) {
      const text = drawn.find(([href]) => href === dashboardPath(page.route))?.[1];
      expect(text).toContain(`+${ACTIVITY_POINTS[page.activity]} XP`);
    }
  });
});
