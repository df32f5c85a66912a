// The embedded local service for the integration tests: one child process per
// describe block, on a free loopback port, with the client library pointed at it.
import { afterAll, beforeAll } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";

const binary = process.env.ZELT_LOCAL_CLOUD_BIN ?? resolve(__dirname, "../../../../build/bin/zelt-local-cloud");

/** Whether the service is built; the integration tests skip themselves without it. */
export const localServiceAvailable = existsSync(binary);

const PROJECT = "zelt-itest";
const API_KEY = "itest-key";

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

// Until it answers or exits, however long a loaded machine makes it take; the
// hook's time-out ends a service that never does either.
async function waitUntilAnswering(port: number, child: ChildProcess): Promise<void> {
  for (;;) {
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`local service exited with ${child.exitCode ?? child.signalCode}`);
    }
    if (
      await fetch(`http://127.0.0.1:${port}/`).then(
        () => true,
        () => false,
      )
    )
      return;
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The running service of a describe block, for tests that cut it off. */
export interface LocalService {
  /** Ends the process at once, as a crash or a kill would. */
  kill(): void;
  /** Starts it again on the same port and data folder. */
  restart(): Promise<void>;
}

/**
 * Starts the service before the enclosing describe block's tests and stops it after
 * them, with a data folder of its own that is removed afterwards.
 */
export function useLocalService(): LocalService {
  let child: ChildProcess | undefined;
  let dataDir = "";
  let port = 0;

  async function start(): Promise<void> {
    child = spawn(binary, ["--port", String(port), "--data", dataDir, "--project", PROJECT, "--api-key", API_KEY], {
      stdio: "ignore",
    });
    await waitUntilAnswering(port, child);
  }

  beforeAll(async () => {
    port = await freePort();
    dataDir = mkdtempSync(join(tmpdir(), "zelt-itest-"));
    await start();
    window.__ZELT_CONFIG__ = {
      hosted: {
        mode: "local",
        web: {
          apiKey: API_KEY,
          authDomain: "localhost",
          projectId: PROJECT,
          storageBucket: "",
          messagingSenderId: "0",
          appId: "1:0:web:0",
          measurementId: "",
        },
        restHost: "",
        emulatorHost: `http://127.0.0.1:${port}`,
      },
    };
  });

  afterAll(() => {
    child?.kill();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
    delete window.__ZELT_CONFIG__;
  });

  return {
    kill() {
      child?.kill("SIGKILL");
    },
    async restart() {
      const old = child;
      if (old && old.exitCode === null && old.signalCode === null) await new Promise((done) => old.once("exit", done));
      await start();
    },
  };
}
