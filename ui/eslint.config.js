// Layering of the interface: shared -> features -> app. The shared layer never
// reaches up, a feature never reaches into another feature, the inner layers of
// the shared code import only the layers under them (services stay plain
// functions that know nothing of the stores built over them, progress holds the
// game's rules and nothing they would have to be tested through), and no module
// imports itself back. src/testing/importFences.test.ts probes every fence.
import { readdirSync } from "node:fs";
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

const SHARED = ["components", "hooks", "i18n", "lib", "progress", "services", "shell", "stores", "testing", "theme", "tools", "training"];

// What each inner layer of the shared code may import besides itself, from the
// ground up: the bridge client, the plain helpers and the translator's set-up
// import no service, store or control; services know nothing of the stores
// built over them, stores nothing of the hooks that read them, hooks nothing of
// the controls that use them.
const INNER_LAYERS = {
  shell: { below: [], message: "shell/ is the bridge client: it imports nothing of the interface." },
  lib: { below: ["shell"], message: "lib/ holds plain helpers: no store, service, hook or control." },
  progress: {
    below: ["lib"],
    message: "progress/ holds pure rules; hooks and stores over them live in hooks/ and stores/.",
  },
  i18n: { below: ["lib"], message: "i18n/ sets up the translator: no store, service, hook or control." },
  services: {
    below: ["shell", "lib", "progress"],
    message: "Services are plain functions; stores wrap them, never the other way round.",
  },
  stores: {
    below: ["shell", "lib", "progress", "services"],
    message: "Stores wrap services; hooks and controls read stores, never the other way round.",
  },
  hooks: {
    below: ["shell", "lib", "progress", "i18n", "services", "stores", "tools"],
    message: "Hooks read stores and services; the controls that use them sit above.",
  },
};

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
  ...Object.entries(INNER_LAYERS).map(([layer, { below, message }]) => ({
    target: `./src/${layer}`,
    from: "./src",
    except: [`./${layer}`, ...below.map((lower) => `./${lower}`)],
    message,
  })),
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
