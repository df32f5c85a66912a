// Long vaults and long conversations written straight into the embedded account
// service (as many documents per request as a commit takes), for the tests and
// benchmarks of the pages that list them. The window only reads them back.
import { request } from "node:http";
import { By, until } from "selenium-webdriver";
import { invoke } from "./harness.mjs";
import { PROJECT, TIMEOUT, open, signInToCloud, typeInto } from "./session.mjs";

const COMMIT_LIMIT = 500;
// Must match the text the interface checks a master password against.
const VAULT_VERIFICATION_TEXT = "ZELT vault key check: 7Qm2xR9p";

const fieldsOf = (record) =>
  Object.fromEntries(
    Object.entries(record).map(([key, value]) => [
      key,
      value instanceof Date ? { timestampValue: value.toISOString() } : { stringValue: String(value) },
    ]),
  );

// A connection of its own for each request: the service drops an idle kept-alive
// connection after 2 s, and a pooled one reused after a slow step (a key
// derivation in the window) can be closed under the request.
function post(url, headers, body) {
  return new Promise((resolve, reject) => {
    const sent = request(url, { method: "POST", headers: { ...headers, Connection: "close" }, agent: false }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => (text += chunk));
      response.on("end", () => resolve({ status: response.statusCode, text }));
    });
    sent.on("error", reject);
    sent.end(body);
  });
}

/** The signed-in window's account, as the service sees it: { uid, put, remove, commit }. */
export async function accountStore(driver, port, email) {
  const key = await driver.executeScript(() => window.__ZELT_CONFIG__.hosted.web.apiKey);
  const { base, uid, idToken } = await signInToCloud(port, key, email);
  const headers = { "Content-Type": "text/plain", Authorization: `Bearer ${idToken}` };
  const name = (path) => `projects/${PROJECT}/databases/(default)/documents/users/${uid}/${path}`;
  return {
    uid,
    put: (path, record) => ({ update: { name: name(path), fields: fieldsOf(record) } }),
    remove: (path) => ({ delete: name(path) }),
    async commit(writes) {
      for (let i = 0; i < writes.length; i += COMMIT_LIMIT) {
        const done = await post(
          `${base}/v1/projects/${PROJECT}/databases/(default)/documents:commit?key=${key}`,
          headers,
          JSON.stringify({ writes: writes.slice(i, i + COMMIT_LIMIT) }),
        );
        if (done.status !== 200) throw new Error(`commit: ${done.status} ${done.text}`);
      }
    },
  };
}

async function encrypt(driver, plaintext, password) {
  const answer = await invoke(driver, "encrypt_text", { plaintext, password, algorithm: "AES-256-GCM" });
  if ("err" in answer) throw new Error(`encrypt_text: ${answer.err}`);
  return answer.ok;
}

/** Sets the master password's record and answers one entry payload of `secret` under it. */
export async function setUpVault(driver, store, master, secret) {
  await store.commit([store.put("vaultConfig/main", { encryptedVerifyHash: await encrypt(driver, VAULT_VERIFICATION_TEXT, master) })]);
  return encrypt(driver, secret, master);
}

/** Logins `from`..`to`-1, "Site i" / "useri@example.com", the higher the newer, all with the one payload. */
export function vaultLogins(store, from, to, payload) {
  const writes = [];
  for (let i = from; i < to; i++) {
    writes.push(
      store.put(`vault/entry${String(i).padStart(4, "0")}`, {
        type: "login",
        name: `Site ${i}`,
        username: `user${i}@example.com`,
        domain: `site${i}.example`,
        encryptedData: payload,
        createdAt: new Date(Date.UTC(2026, 0, 1) + i * 1000),
        updatedAt: new Date(Date.UTC(2026, 0, 1) + i * 1000),
      }),
    );
  }
  return writes;
}

export const removeVaultLogins = (store, from, to) =>
  Array.from({ length: to - from }, (_, k) => store.remove(`vault/entry${String(from + k).padStart(4, "0")}`));

/**
 * A session of `count` messages, questions and answers in turn, "message i of
 * <title>"; the last (the newest) reads `newest`. `updated` orders the sidebar.
 */
export function chatSession(store, sid, title, count, newest, updated) {
  const start = Date.UTC(2026, 0, 1);
  const writes = [store.put(`chatSessions/${sid}`, { title, createdAt: new Date(start), updatedAt: updated })];
  for (let i = 0; i < count; i++) {
    const content =
      i === count - 1
        ? newest
        : i % 2
          ? `Answer ${i} of ${title}: **use** a password manager and turn on 2FA.`
          : `message ${i} of ${title}`;
    writes.push(
      store.put(`chatSessions/${sid}/messages/m${String(i).padStart(4, "0")}`, {
        role: i % 2 ? "assistant" : "user",
        content,
        createdAt: new Date(start + i * 1000),
      }),
    );
  }
  return writes;
}

/** Opens the vault and unlocks it with `master`; waits for the unlocked view. */
export async function unlockVault(driver, master) {
  await open(driver, "/dashboard/vault");
  await driver.wait(until.elementLocated(By.css('input[name="masterPassword"]')), TIMEOUT);
  await typeInto(driver, "masterPassword", master);
  await (await driver.findElement(By.css('[data-testid="vault-locked"] button[type="submit"]'))).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="vault-unlocked"]')), TIMEOUT);
}
