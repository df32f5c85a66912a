// Layering of the interface: shared -> features -> app. The shared layer never
// reaches up, a feature never reaches into another feature, services stay plain
// functions that know nothing of the stores built over them, progress holds the
// game's rules and nothing they would have to be tested through, and no module
// imports itself back. src/testing/importFences.test.ts probes every fence.
import { readdirSync } from "node:fs";
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

const SHARED = ["components", "hooks", "i18n", "lib", "progress", "services", "shell", "stores", "testing", "theme", "tools", "training"];

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const zones = [
  ...SHARED.map((layer) => ({
    target: `./src/${layer}`,
    from: ["./src/features", "./src/app"],
    message: "The shared layer must not depend on features or the app.",
  })),
  { target: "./src/features", from: "./src/app", message: "Features must not depend on the app." },
  {
    target: "./src/services",
    from: "./src/stores",
    message: "Services are plain functions; stores wrap them, never the other way round.",
  },
  {
    target: "./src/progress",
    from: "./src",
    except: ["./progress", "./lib"],
    message: "progress/ holds pure rules; hooks and stores over them live in hooks/ and stores/.",
  },
  ...features.map((name) => ({
    target: `./src/features/${name}`,
    from: "./src/features",
    except: [`./${name}`],
    message: "A feature must not import another feature; move what they share to the shared layer.",
  })),
];

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { "import-x": importX },
    settings: {
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })],
      // The cycle rule reads every imported module: it needs to know they are TypeScript.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
    },
    rules: {
      "import-x/no-restricted-paths": ["error", { zones }],
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
    },
  },
);
