// The one way the client tests and the benches run the account service and
// connect the real client library to it. The service takes a free port itself
// and names it in its start-up line, so no other process can take the port
// between its choice and its use.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";

const listening = /^zelt-local-cloud listening on (http:\/\/127\.0\.0\.1:(\d+))$/;

// startService(binary, { dataDir, projectId, apiKey, stderr }) -> { child, url, port, stop() }
// apiKey: the key every account call names (without it, the installation's
// own, made in dataDir); stderr: where the service's errors go.
export function startService(binary, { dataDir, projectId, apiKey, stderr = "inherit" }) {
  const args = ["--port", "0", "--data", dataDir, "--project", projectId, ...(apiKey ? ["--api-key", apiKey] : [])];
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", stderr] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      const m = line.match(listening);
      if (m) resolve({ child, url: m[1], port: Number(m[2]), stop: () => stopService(child) });
    });
    child.once("error", reject);
    child.once("exit", (code, signal) => reject(new Error(`zelt-local-cloud exited before listening (${code ?? signal})`)));
  });
}

function stopService(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", resolve);
    child.kill("SIGTERM");
  });
}

// A client app named `name` signed in through `service`, as the page connects
// it: fb is a bundle of the browser build (initializeApp, initializeAuth,
// connectAuthEmulator, getFirestore, connectFirestoreEmulator).
export function connect(fb, service, { web, name, persistence }) {
  const app = fb.initializeApp(web, name);
  const auth = fb.initializeAuth(app, { persistence });
  fb.connectAuthEmulator(auth, service.url, { disableWarnings: true });
  const db = fb.getFirestore(app);
  fb.connectFirestoreEmulator(db, "127.0.0.1", service.port);
  return { app, auth, db };
}

// The browser build of `entry` (the client library and whatever the caller
// bundles with it), loaded under Node with the webview's globals it expects.
// The globals are set only here, so a process that only starts the service
// keeps its own.
export async function loadBrowserBuild(entry, outfile, options = {}) {
  await import("./shims.mjs");
  const { build } = await import("esbuild");
  await build({ entryPoints: [entry], bundle: true, format: "esm", platform: "browser", outfile, logLevel: "error", ...options });
  return import(pathToFileURL(outfile).href);
}
