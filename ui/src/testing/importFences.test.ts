// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";

// Lints probe sources as if they stood at a path inside the tree, so every
// fence of eslint.config.js is shown to hold, not only to be written down.
const ui = fileURLToPath(new URL("../..", import.meta.url));
const eslint = new ESLint({ cwd: ui });

async function rulesBroken(path: string, source: string): Promise<string[]> {
  const [result] = await eslint.lintText(source, { filePath: `${ui}/${path}` });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

// The first lint reads TypeScript's project and, for the cycle rule, every
// module the app reaches: once, before the probes, so that none of them pays it.
beforeAll(async () => {
  await rulesBroken("src/app/probe.ts", 'export * from "@/app/AppRoutes";\n');
});

const SHARED = ["components", "hooks", "i18n", "lib", "progress", "services", "shell", "stores", "testing", "theme", "tools", "training"];
const FENCE = "import-x/no-restricted-paths";

describe("the import fences", () => {
  it.each(
    SHARED.flatMap((layer) => [
      [layer, "@/features/home/HomePage"],
      [layer, "@/app/AppRoutes"],
    ]),
  )("keep src/%s from importing %s", async (layer, target) => {
    expect(await rulesBroken(`src/${layer}/probe.ts`, `export * from "${target}";\n`)).toContain(FENCE);
  });

  it.each([
    ["src/features/vault/probe.ts", "@/app/navigation", "a feature reaching into the app"],
    ["src/features/vault/probe.ts", "@/features/quizArena/quizLogic", "a feature reaching into another"],
    ["src/services/probe.ts", "@/stores/authStore", "a service reaching into the stores"],
    ["src/progress/probe.ts", "@/stores/progressStore", "the rules reaching into a store"],
    ["src/progress/probe.ts", "@/hooks/useTrackActivity", "the rules reaching into a hook"],
    ["src/progress/probe.ts", "@/tools/registry", "the rules reaching into the registry"],
    ["src/stores/probe.ts", "@/hooks/useTrackActivity", "a store reaching into a hook"],
    ["src/stores/probe.ts", "@/components/Button", "a store reaching into a control"],
    ["src/hooks/probe.ts", "@/components/Button", "a hook reaching into a control"],
    ["src/services/probe.ts", "@/hooks/useAvatar", "a service reaching into a hook"],
  ])("%s importing %s is refused: %s", async (path, target) => {
    expect(await rulesBroken(path, `export * from "${target}";\n`)).toContain(FENCE);
  });

  it.each(
    ["shell", "lib", "i18n"].flatMap((layer) =>
      ["@/stores/authStore", "@/services/activities", "@/components/Button"].map((target) => [layer, target]),
    ),
  )("keeps the ground floor src/%s from importing %s", async (layer, target) => {
    expect(await rulesBroken(`src/${layer}/probe.ts`, `export * from "${target}";\n`)).toContain(FENCE);
  });

  it.each([
    ["src/lib/probe.ts", "@/shell/commands"],
    ["src/i18n/probe.ts", "@/lib/arabicText"],
    ["src/services/probe.ts", "@/shell/invoke"],
    ["src/stores/probe.ts", "@/services/activities"],
    ["src/hooks/probe.ts", "@/stores/authStore"],
    ["src/components/probe.ts", "@/hooks/useRunOncePerKey"],
  ])("lets %s import %s, a layer under it", async (path, target) => {
    expect(await rulesBroken(path, `export * from "${target}";\n`)).toEqual([]);
  });

  it("refuses an import cycle", async () => {
    // session.ts imports authStore.ts: authStore importing it back closes a loop.
    const source = 'import { logOut } from "./session";\nexport const probe = logOut;\n';
    expect(await rulesBroken("src/stores/authStore.ts", source)).toContain("import-x/no-cycle");
  });

  it("lets the layers import downwards", async () => {
    const source = [
      'export * from "@/training/roundXp";',
      'export * from "@/tools/registry";',
      'export * from "@/hooks/useTrackActivity";',
      'export * from "./quizLogic";',
    ].join("\n");
    expect(await rulesBroken("src/features/quizArena/probe.ts", `${source}\n`)).toEqual([]);
  });
});
