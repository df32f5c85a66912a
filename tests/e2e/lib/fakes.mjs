// Starts the loopback stand-ins of tests/fakes for a test file: the scanning
// service and the AI gateway, each from a script the test writes.
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { repoRoot } from "./harness.mjs";

const binDir = process.env.ZELT_FAKES_DIR ?? path.join(repoRoot, "build/bin");

async function startFake(binary, script) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-fake-"));
  const scriptFile = path.join(dir, "script.json");
  await writeFile(scriptFile, JSON.stringify(script));
  const child = spawn(path.join(binDir, binary), ["--script", scriptFile], { stdio: ["ignore", "pipe", "inherit"] });
  const address = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line.replace(/^listening on /, "")));
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${binary} exited with ${code}`)));
  });
  return {
    address,
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Script: { "METHOD /path": [{ status, body, delayMs }] }; `address` is the /api/v3 base. */
export const startFakeScanner = (script) => startFake("zelt-fake-scanner", script);

/** Script: [{ status, content: [pieces], gapMs } | { status, pieces }]; `address` is the chat-completions URL. */
export async function startFakeGateway(script) {
  const fake = await startFake("zelt-fake-ai-gateway", script);
  return { ...fake, address: `${fake.address}/api/v1/chat/completions` };
}
