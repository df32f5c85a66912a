export type ActivityType =
  | "scan_link"
  | "scan_file"
  | "scan_image"
  | "generate_password"
  | "check_password"
  | "generate_encryption"
  | "create_credential"
  | "chat_ai"
  | "quiz_round"
  | "phishing_round"
  | "ai_phishing_round"
  | "quiz_streak"
  | "phishing_streak"
  | "scenario_simulator"
  | "security_posture";

export const ACTIVITY_POINTS: Readonly<Record<ActivityType, number>> = {
  scan_link: 10,
  scan_file: 15,
  scan_image: 10,
  generate_password: 5,
  check_password: 3,
  generate_encryption: 5,
  create_credential: 20,
  chat_ai: 5,
  quiz_round: 15,
  phishing_round: 15,
  ai_phishing_round: 15,
  quiz_streak: 10,
  phishing_streak: 10,
  scenario_simulator: 15,
  security_posture: 25,
};

export const ACTIVITY_DESCRIPTIONS: Readonly<Record<ActivityType, string>> = {
  scan_link: "Scanned Link",
  scan_file: "Scanned File",
  scan_image: "Scanned Image",
  generate_password: "Generated Password",
  check_password: "Checked Password",
  generate_encryption: "Generated Encryption",
  create_credential: "Created Credential",
  chat_ai: "AI Chat Message",
  quiz_round: "Completed Quiz Round",
  phishing_round: "Completed Phishing Round",
  ai_phishing_round: "Completed AI Phishing Round",
  quiz_streak: "Quiz Streak Bonus",
  phishing_streak: "Phishing Streak Bonus",
  scenario_simulator: "Completed Scenario Simulation",
  security_posture: "Completed Security Posture Assessment",
};

export function isActivityType(type: string): type is ActivityType {
  return Object.prototype.hasOwnProperty.call(ACTIVITY_POINTS, type);
}

/** The daily-quest type that a reported action advances. */
export function dailyTaskTypeFor(type: ActivityType): string {
  return type === "scan_link" || type === "scan_file" || type === "scan_image" ? "scan" : type;
}
