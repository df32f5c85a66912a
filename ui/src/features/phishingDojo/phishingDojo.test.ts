import { describe, expect, it, vi } from "vitest";
import { PHISHING_EMAILS } from "./phishingEmails";
import { buildPhishingPrompt, generatePhishingEmail, localizeEmail, pickEmails, readPhishingEmail } from "./phishingLogic";
import { TRAINING_TIERS } from "../../training/tiers";
import { translatorIn } from "../../training/testing/translators";
import en from "./locales/en/phishing.json";
import ar from "./locales/ar/phishing.json";
import enAi from "./locales/en/phishingAI.json";
import arAi from "./locales/ar/phishingAI.json";

type Translated = { subject: string; body: string; explanation: string; redFlags?: { label: string; description: string }[] };
const arEmails = ar.emails as Record<string, Translated>;

describe("the e-mail table", () => {
  it("holds the rows per tier with the phishing and legitimate split", () => {
    const split = TRAINING_TIERS.map((tier) => {
      const rows = PHISHING_EMAILS.filter((row) => row.difficulty === tier);
      return [rows.length, rows.filter((row) => row.isPhishing).length];
    });
    expect(split).toEqual([
      [8, 6],
      [10, 5],
      [10, 6],
    ]);
    for (const row of PHISHING_EMAILS) {
      expect(row.id).toMatch(new RegExp(`^phish-${row.difficulty}-\\d+$`));
      expect([row.sender, row.senderEmail, row.subject, row.body, row.explanation].every((text) => text.trim() !== "")).toBe(true);
      expect(row.senderEmail).toMatch(/^[^@\s]+@[^@\s]+\.[a-z]+$/);
      if (row.isPhishing) expect(row.redFlags.length).toBeGreaterThanOrEqual(3);
      else expect(row.redFlags).toEqual([]);
    }
  });

  it("has 58 red flags with 51 different labels", () => {
    const flags = PHISHING_EMAILS.flatMap((row) => row.redFlags);
    expect(flags).toHaveLength(58);
    expect(new Set(flags.map((flag) => flag.label)).size).toBe(51);
    expect(flags.every((flag) => flag.description.trim() !== "")).toBe(true);
  });

  it("has every row in Arabic with as many red flags as in English", () => {
    expect(Object.keys(arEmails).sort()).toEqual(PHISHING_EMAILS.map((row) => row.id).sort());
    for (const row of PHISHING_EMAILS) {
      const translated = arEmails[row.id];
      expect(translated.subject.trim()).not.toBe("");
      expect(translated.body).toMatch(/[\u0600-\u06ff]/);
      expect(translated.explanation).toMatch(/[\u0600-\u06ff]/);
      expect(translated.redFlags ?? []).toHaveLength(row.redFlags.length);
    }
    const arLabels = PHISHING_EMAILS.flatMap((row) => arEmails[row.id].redFlags ?? []).map((flag) => flag.label);
    expect(new Set(arLabels).size).toBe(51);
  });

  it("has the same page texts in both languages", () => {
    const { emails: _emails, ...arTexts } = ar;
    expect(Object.keys(arTexts).sort()).toEqual(Object.keys(en).sort());
    expect(Object.keys(arAi).sort()).toEqual(Object.keys(enAi).sort());
    expect(Object.keys(enAi)).toHaveLength(8);
  });
});

describe("localizeEmail and pickEmails", () => {
  const row = PHISHING_EMAILS.find((email) => email.id === "phish-cadet-2")!;

  it("translates texts and flags but never the sender or the verdict", () => {
    const localized = localizeEmail(row, translatorIn("ar"));
    expect(localized.subject).toBe(arEmails[row.id].subject);
    expect(localized.redFlags).toEqual(arEmails[row.id].redFlags);
    expect([localized.sender, localized.senderEmail, localized.isPhishing]).toEqual([row.sender, row.senderEmail, true]);
    expect(localizeEmail(row, translatorIn("en"))).toBe(row);
  });

  it.each(TRAINING_TIERS)("picks five different %s e-mails", (tier) => {
    const picked = pickEmails(tier, translatorIn("en"));
    expect(picked).toHaveLength(5);
    expect(new Set(picked.map((email) => email.id)).size).toBe(5);
    expect(picked.every((email) => email.difficulty === tier)).toBe(true);
  });
});

describe("the AI e-mail", () => {
  it("asks in the expected layout and names the subjects to avoid", () => {
    const prompt = buildPhishingPrompt("analyst", "legitimate", ["Invoice due", "Password reset"]);
    const lines = prompt.split("\n");
    expect(lines[0]).toBe("Generate a LEGITIMATE SAFE email for a cybersecurity training exercise.");
    expect(lines[3]).toBe("Avoid these topics already used: Invoice due, Password reset");
    expect(lines[5]).toBe("The email should be a completely normal, safe email.");
    expect(lines).toContain('  "isPhishing": false,');
    expect(lines).toContain('  "redFlags": [],');
    expect(lines).toContain('  "body": "Full email body text with realistic content, proper formatting, line breaks using \\n",');
    expect(lines.at(-1)).toBe("- Body should be 3-5 sentences long");
    expect(buildPhishingPrompt("cadet", "phishing", []).split("\n")[3]).toBe("");
  });

  it("reads a fenced reply and fills the gaps with defaults", () => {
    const reply = '```json\n{"subject": "Hi", "redFlags": [{"description": "odd"}]}\n```';
    const email = readPhishingEmail(reply, "cadet", "legitimate", 1000, () => 0.5);
    expect(email).toMatchObject({
      sender: "Unknown Sender",
      subject: "Hi",
      body: "",
      isPhishing: false,
      redFlags: [{ label: "Red Flag", description: "odd" }],
      difficulty: "cadet",
    });
    expect(email.id).toMatch(/^ai-1000-[0-9a-z]{6}$/);
  });

  it.each([
    ["a JSON boolean", true, true],
    ["the text false", "false", false],
    ["the text true, in capitals and padded", " TRUE ", true],
    ["another text", "no", "asked"],
    ["a number", 0, "asked"],
    ["null", null, "asked"],
  ])("reads isPhishing given as %s", (_case, value, expected) => {
    for (const kind of ["phishing", "legitimate"] as const) {
      const email = readPhishingEmail(JSON.stringify({ isPhishing: value }), "cadet", kind);
      expect(email.isPhishing).toBe(expected === "asked" ? kind === "phishing" : expected);
    }
  });

  it.each([
    ["prose", "Sure! Here is an email."],
    ["a list of flags that is not a list", '{"redFlags": "many"}'],
    ["an array", "[1]"],
  ])("falls back to the fixed phishing e-mail for %s", async (_case, reply) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    // 0.1 asks for a legitimate e-mail; the fallback is phishing whatever was asked.
    const email = await generatePhishingEmail(
      "operator",
      [],
      async () => reply,
      () => 0.1,
    );
    expect(email).toMatchObject({ subject: "Action Required: Verify Your Account", isPhishing: true, difficulty: "operator" });
    expect(email.id).toMatch(/^ai-fallback-\d+$/);
    expect(email.redFlags.map((flag) => flag.label)).toEqual(["Urgency", "Suspicious Link"]);
    expect(errors).toHaveBeenCalledWith("Failed to parse AI phishing email:", expect.anything());
    errors.mockRestore();
  });

  it("lets a failed request reach the caller", async () => {
    await expect(generatePhishingEmail("cadet", [], async () => Promise.reject(new Error("API error: 500")))).rejects.toThrow(
      "API error: 500",
    );
  });

  it("sends one user message with the writer's options", async () => {
    const chat = vi.fn(async () => '{"sender": "A", "isPhishing": true}');
    await generatePhishingEmail("cadet", ["One"], chat, () => 0.9);
    const [messages, options] = chat.mock.calls[0] as unknown as [{ role: string; content: string }[], object];
    expect(messages).toHaveLength(1);
    expect(messages[0].role).toBe("user");
    expect(messages[0].content).toContain("Generate a PHISHING email");
    expect(options).toMatchObject({ temperature: 0.9, maxTokens: 1000 });
  });
});
