import { describe, expect, it } from "vitest";
import { findService, glyphColour, SERVICE_CATALOGUE, searchCatalogue } from "./serviceCatalogue";
import { cardEntryName, matchesSearch } from "./vaultRules";

describe("service catalogue", () => {
  it("holds the 22 services in order, each with a bare lower-case domain", () => {
    expect(SERVICE_CATALOGUE.map((s) => s.id)).toEqual([
      "google",
      "youtube",
      "instagram",
      "facebook",
      "twitter",
      "github",
      "microsoft",
      "apple",
      "netflix",
      "spotify",
      "discord",
      "twitch",
      "reddit",
      "linkedin",
      "amazon",
      "tiktok",
      "snapchat",
      "pinterest",
      "steam",
      "paypal",
      "dropbox",
      "slack",
    ]);
    expect(SERVICE_CATALOGUE.find((s) => s.id === "twitter")?.name).toBe("X (Twitter)");
    for (const { domain, icon } of SERVICE_CATALOGUE) {
      expect(domain).toMatch(/^[a-z0-9-]+(\.[a-z0-9-]+)+$/);
      if (icon) {
        expect(icon.hex).toMatch(/^[0-9A-F]{6}$/);
        expect(icon.path).toMatch(/^[Mm]/);
      }
    }
  });

  it.each([
    ["git", ["github"]],
    ["GIT", ["github"]],
    ["twitter", ["twitter"]],
    ["twitch.tv", ["twitch"]],
    ["pal", ["paypal"]],
    ["zzz", []],
  ])("searching %j finds %j", (search, ids) => {
    expect(searchCatalogue(search).map((s) => s.id)).toEqual(ids);
  });

  it("offers every row for an empty search, and finds rows by id only", () => {
    expect(searchCatalogue("")).toHaveLength(22);
    expect(findService("github")?.name).toBe("GitHub");
    expect(findService("GitHub")).toBeUndefined();
    expect(findService(undefined)).toBeUndefined();
    expect(findService("")).toBeUndefined();
  });

  it("draws dark glyphs on light brands only", () => {
    expect(glyphColour("FFFC00")).toBe("#000000");
    expect(glyphColour("000000")).toBe("#ffffff");
    expect(glyphColour("0061FF")).toBe("#ffffff");
  });
});

describe("vault search and names", () => {
  const github = { name: "GitHub", domain: "github.com", username: "ada@example.com" };
  const custom = { name: "", domain: "", username: "MyUser" };
  it.each([
    [github, "git", true],
    [github, "HUB.C", true],
    [github, "ada@", true],
    [github, "", true],
    [github, "gitlab", false],
    [custom, "myuser", true],
    [custom, "x", false],
  ])("%j matches %j: %s", (entry, search, expected) => {
    expect(matchesSearch(entry, search)).toBe(expected);
  });

  it("names a card without a typed name by its brand", () => {
    expect(cardEntryName("", "Visa")).toBe("Visa Card");
    expect(cardEntryName("", "Card")).toBe("Card Card");
    expect(cardEntryName("Piggy", "Visa")).toBe("Piggy");
  });
});
