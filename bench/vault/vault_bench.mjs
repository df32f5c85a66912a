// Cost of the vault's master-password change at 20 and 200 entries, and of
// listing a vault, with the interface's own services against the account
// service (zelt-local-cloud, started as the client tests start it) and the
// real window's encryption commands.
//
// Yardsticks, measured in alternating pairs in this one run:
// - change: the very commands a change runs (one decrypt of the record, a decrypt
//   and an encrypt per entry, one encrypt of the new record) sent one by one
//   through the same bridge with no store work. Each payload has its own key
//   derivation, so this is the derivation cost per entry; the ratio shows what
//   reading, batching and writing add on top.
// - listing: the same query sent as one bare REST request (no client library).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { invoke, startApp } from "../../tests/e2e/lib/harness.mjs";
import { connect, loadBrowserBuild, startService } from "../../tests/local_cloud/client/harness.mjs";
import { bundleOptions } from "../common/bundles.mjs";
import { report } from "../common/table.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = resolve(here, "../..");
const cloudBinary = resolve(root, process.env.ZELT_LOCAL_CLOUD ?? "build/bin/zelt-local-cloud");
const PAIRS = Number(process.env.ZELT_BENCH_PAIRS ?? 3);
const SIZES = [20, 200];
const LIST_PAIRS = Number(process.env.ZELT_BENCH_LIST_PAIRS ?? 15);
const MAX_OVERHEAD = Number(process.env.ZELT_VAULT_CHANGE_MAX_RATIO ?? 1.15);
// The client library's reading of the answer over the bare request's own JSON parse.
const MAX_LIST_RATIO = Number(process.env.ZELT_VAULT_LIST_MAX_RATIO ?? 1.5);
const PROJECT = "zelt-local";
const API_KEY = "bench-api-key";

// The browser build of the client under Node, as the local service's client tests run it.
function bundleServices(outDir) {
  const options = bundleOptions("vault");
  return loadBrowserBuild(options.entryPoints[0], join(outDir, "vault-services.mjs"), options);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

async function timed(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

async function main() {
  const work = mkdtempSync(join(tmpdir(), "zelt-vault-bench-"));
  const cloud = await startService(cloudBinary, { dataDir: join(work, "cloud"), projectId: PROJECT, apiKey: API_KEY });
  const cloudPort = cloud.port;
  let app;
  let failed = false;
  let changeOver = false;
  try {
    // The window serves the encryption commands only; the services below store through `cloud`.
    app = await startApp({ env: { ZELT_HOSTED_MODE: "local", LANG: "en_US.UTF-8" } });
    const vault = await bundleServices(work);
    globalThis.__benchInvoke = async (name, args) => {
      const answer = await invoke(app.driver, name, args);
      if ("err" in answer) throw answer.err;
      return answer.ok;
    };

    const accounts = {};
    for (const size of SIZES) {
      const { auth, db } = connect(vault, cloud, {
        web: { apiKey: API_KEY, authDomain: "localhost", projectId: PROJECT, appId: "1:0:web:0" },
        name: `bench-${size}`,
        persistence: vault.inMemoryPersistence,
      });
      const { user } = await vault.createUserWithEmailAndPassword(auth, `bench-${size}-${Date.now()}@example.com`, "bench password 1");
      const account = { uid: user.uid, db, user, password: "master-A" };
      globalThis.__benchDb = db;
      await vault.setupMasterPassword(account.uid, account.password);
      for (let i = 0; i < size; i++) {
        await vault.addVaultEntry(
          account.uid,
          {
            type: "login",
            name: `Site ${i}`,
            username: `user${i}@example.com`,
            domain: `site${i}.example`,
            encryptedData: await vault.encryptText(`secret-${i}`, account.password),
          },
          account.password,
        );
      }
      accounts[size] = account;
    }

    // The commands of one change, with no store work.
    const sameCommandsAlone = async (payloads, record, current, next) => {
      await vault.decryptText(record, current);
      for (const payload of payloads) await vault.encryptText(await vault.decryptText(payload, current), next);
      await vault.encryptText("ZELT vault key check: 7Qm2xR9p", next);
    };

    const perEntry = {};
    console.log("master-password change                 change     same commands alone   ratio (min-max)");
    for (const size of SIZES) {
      const account = accounts[size];
      globalThis.__benchDb = account.db;
      const changes = [];
      const alone = [];
      for (let pair = 0; pair < PAIRS; pair++) {
        const current = account.password;
        const next = current === "master-A" ? "master-B" : "master-A";
        const entries = await vault.listVaultEntries(account.uid);
        const record = await vault.encryptText("ZELT vault key check: 7Qm2xR9p", current);
        // Payloads listed before the change, so both sides open them with the same password.
        const measureAlone = async () =>
          alone.push(
            await timed(() =>
              sameCommandsAlone(
                entries.map((e) => e.encryptedData),
                record,
                current,
                next,
              ),
            ),
          );
        const measureChange = async () => {
          changes.push(await timed(() => vault.changeMasterPassword(account.uid, current, next)));
          account.password = next;
        };
        // Alternate which side goes first, so drift in the machine's load falls on both.
        if (pair % 2 === 0) {
          await measureAlone();
          await measureChange();
        } else {
          await measureChange();
          await measureAlone();
        }
      }
      const ratios = changes.map((c, i) => c / alone[i]);
      perEntry[size] = median(changes) / size;
      console.log(
        `  ${String(size).padStart(3)} entries (${2 * size + 2} derivations)`.padEnd(40) +
          `${seconds(median(changes)).padStart(8)}   ${seconds(median(alone)).padStart(12)}         ` +
          `${median(ratios).toFixed(3)} (${Math.min(...ratios).toFixed(3)}-${Math.max(...ratios).toFixed(3)})`,
      );
      if (
        !report({
          figure: `vault: master-password change, ${size} entries`,
          zelt: seconds(median(changes)),
          yardstick: `its own commands alone ${seconds(median(alone))}`,
          ratios,
          goal: MAX_OVERHEAD,
        })
      )
        failed = changeOver = true;
    }
    console.log(
      `  per entry: ${perEntry[20].toFixed(0)} ms at 20, ${perEntry[200].toFixed(0)} ms at 200 ` +
        `(growth x${(perEntry[200] / perEntry[20]).toFixed(2)} per entry; 1.00 is linear in the count)`,
    );

    // Listing: the client's query against the same query as one bare request.
    const bareQuery = async (account) => {
      const token = await account.user.getIdToken();
      const response = await fetch(
        `http://127.0.0.1:${cloudPort}/v1/projects/${PROJECT}/databases/(default)/documents/users/${account.uid}:runQuery?key=${API_KEY}`,
        {
          method: "POST",
          headers: { "Content-Type": "text/plain", Authorization: `Bearer ${token}` },
          body: JSON.stringify({
            structuredQuery: {
              from: [{ collectionId: "vault" }],
              orderBy: [{ field: { fieldPath: "createdAt" }, direction: "DESCENDING" }],
            },
          }),
        },
      );
      const rows = await response.json();
      if (!Array.isArray(rows)) throw new Error("the bare query failed");
    };
    console.log("listing                                 listVaultEntries   bare query   ratio (min-max)");
    const listed = {};
    for (const size of SIZES) {
      const account = accounts[size];
      globalThis.__benchDb = account.db;
      const client = [];
      const bare = [];
      for (let pair = 0; pair < LIST_PAIRS; pair++) {
        const a = () => timed(() => vault.listVaultEntries(account.uid)).then((ms) => client.push(ms));
        const b = () => timed(() => bareQuery(account)).then((ms) => bare.push(ms));
        if (pair % 2 === 0) await a().then(b);
        else await b().then(a);
      }
      const ratios = client.map((c, i) => c / bare[i]);
      listed[size] = median(client);
      if (
        !report({
          figure: `vault: listing ${size} entries`,
          zelt: `${median(client).toFixed(1)} ms`,
          yardstick: `the same query as one bare request ${median(bare).toFixed(1)} ms`,
          ratios,
          goal: MAX_LIST_RATIO,
        })
      )
        failed = true;
      console.log(
        `  ${String(size).padStart(3)} entries`.padEnd(40) +
          `${median(client).toFixed(1).padStart(10)} ms   ${median(bare).toFixed(1).padStart(7)} ms   ` +
          `${median(ratios).toFixed(2)} (${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)})`,
      );
    }
    console.log(`  growth 20 -> 200 entries: x${(listed[200] / listed[20]).toFixed(2)} (x10 would be linear)`);
    console.log(`change overhead over its own commands: ${changeOver ? "OVER" : "within"} the ${MAX_OVERHEAD.toFixed(2)} ratio budget`);
  } finally {
    await app?.stop();
    await cloud.stop();
    rmSync(work, { recursive: true, force: true });
  }
  process.exitCode = failed ? 1 : 0;
  // The client library keeps timers of its own; nothing more is awaited.
  process.exit();
}

await main();
