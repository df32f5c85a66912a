// The benches that run the interface's own code under Node bundle it from
// ui/src. Their build settings live here, the one place, so the tests bundle
// each of them (without running it) and an import the interface no longer
// offers fails there rather than in the next bench run.
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const at = (path) => join(root, path);

// The vault's services use the bench's database handle and the running
// window's commands; everything else is the interface's code.
const vaultStandIns = {
  name: "bench-stand-ins",
  setup(build) {
    build.onResolve({ filter: /(^|\/)hostedDb$|shell\/invoke$/ }, (args) => {
      if (!args.importer.startsWith(at("ui/src"))) return undefined;
      return { path: at(args.path.endsWith("hostedDb") ? "bench/vault/hostedStub.ts" : "bench/vault/invokeStub.ts") };
    });
  },
};

export const BENCH_BUNDLES = {
  // Loaded with the webview's globals (tests/local_cloud/client/harness.mjs).
  vault: { entry: "bench/vault/entry.ts", platform: "browser", plugins: [vaultStandIns] },
  // The dashboard's pages, read by the first-visit bench.
  registry: { entry: "ui/src/tools/registry.ts", platform: "node" },
};

export function bundleOptions(name) {
  const { entry, ...settings } = BENCH_BUNDLES[name];
  return {
    entryPoints: [at(entry)],
    bundle: true,
    format: "esm",
    logLevel: "error",
    // Packages and the "@/" paths resolved as the interface resolves them.
    nodePaths: [at("ui/node_modules")],
    tsconfig: at("ui/tsconfig.json"),
    ...settings,
  };
}

// The bundler the account service's client tests install.
export function esbuild() {
  return createRequire(at("tests/local_cloud/client/package.json"))("esbuild");
}

// Bundles `name` into `outfile` and loads it.
export async function loadBundle(name, outfile) {
  await esbuild().build({ ...bundleOptions(name), outfile });
  return import(pathToFileURL(outfile).href);
}
