import { describe, expect, it } from "vitest";
import type { Detection } from "@/shell/commands";
import { buildScanAnalysisPrompt, keyDetectionsText, scanAnalysisKey } from "./scanAnalysisPrompt";

const stats = { malicious: 7, suspicious: 1, harmless: 50, undetected: 12 };
const flagged = (n: number): Detection => ({ engine: `Engine${n}`, result: `trojan.${n}`, category: "malicious" });

describe("scan analysis prompt", () => {
  it("writes the whole link prompt line by line", () => {
    const prompt = buildScanAnalysisPrompt(
      {
        target: "https://bad.example/x",
        status: "malicious",
        stats,
        type: "link",
        detections: [
          { engine: "Alpha", result: "phishing", category: "malicious" },
          { engine: "Beta", result: "clean", category: "harmless" },
          { engine: "Gamma", result: "suspicious site", category: "suspicious" },
        ],
      },
      "en",
    );
    expect(prompt.split("\n")).toEqual([
      "Analyze this URL scan result and explain it in simple terms for a non-expert user.",
      "",
      "IMPORTANT: Write your entire response in English.",
      "",
      "URL: https://bad.example/x",
      "Status: malicious",
      "Detection Stats: 7 malicious, 1 suspicious, 50 harmless, 12 undetected",
      "Key Detections:",
      "Alpha: phishing",
      "Gamma: suspicious site",
      "",
      "Provide a brief, friendly analysis in English in 3-4 short paragraphs:",
      "1. What does this scan result mean in plain language?",
      "2. What is the risk level and should the user be worried?",
      "3. What specific actions should the user take?",
      "4. Any tips to stay safe?",
      "",
      "Keep it concise, use bullet points where helpful, and avoid technical jargon. Use emojis sparingly for emphasis. Write in English.",
    ]);
  });

  it("names a file, asks three times for Arabic in Arabic, and only for exactly ar", () => {
    const input = { target: "setup.exe", status: "clean", stats, type: "file" as const, detections: [] };
    const arabic = buildScanAnalysisPrompt(input, "ar");
    expect(arabic.split("\n")[0]).toBe("Analyze this file scan result and explain it in simple terms for a non-expert user.");
    expect(arabic).toContain("\nFile: setup.exe\n");
    expect(arabic.match(/Arabic/g)).toHaveLength(3);
    expect(buildScanAnalysisPrompt(input, "ar-SA")).not.toContain("Arabic");
  });

  it.each([
    [
      "seven malicious engines send the first five in order",
      [1, 2, 3, 4, 5, 6, 7].map(flagged),
      "Engine1: trojan.1\nEngine2: trojan.2\nEngine3: trojan.3\nEngine4: trojan.4\nEngine5: trojan.5",
    ],
    ["a capitalised category is no key detection", [{ engine: "X", result: "bad", category: "Malicious" }], "No threats detected"],
    ["a clean result", [{ engine: "X", result: "clean", category: "undetected" }], "No threats detected"],
    ["nothing at all", [], "No threats detected"],
  ])("%s", (_, detections, text) => {
    expect(keyDetectionsText(detections)).toBe(text);
  });

  it("keys a run by target, status and type", () => {
    expect(scanAnalysisKey({ target: "a.txt", status: "clean", type: "file" })).toBe("a.txt-clean-file");
  });
});
