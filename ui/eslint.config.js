// Layering of the interface: shared -> features -> app. The shared layer never
// reaches up, a feature never reaches into another feature, and services stay
// plain functions that know nothing of the stores built over them.
import { readdirSync } from "node:fs";
import tseslint from "typescript-eslint";
import importX from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";

const SHARED = ["components", "hooks", "i18n", "lib", "progress", "services", "shell", "stores", "testing", "theme"];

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
    settings: { "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })] },
    rules: { "import-x/no-restricted-paths": ["error", { zones }] },
  },
);
