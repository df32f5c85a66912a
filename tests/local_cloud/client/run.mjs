// Drives the real firebase browser client against zelt-local-cloud through
// every operation the interface uses. Usage: node run.mjs <zelt-local-cloud>
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { connect as connectClient, loadBrowserBuild, startService } from "./harness.mjs";

const serverPath = process.argv[2] ?? process.env.ZELT_LOCAL_CLOUD;
if (!serverPath) throw new Error("usage: node run.mjs <path to zelt-local-cloud>");

const work = mkdtempSync(join(tmpdir(), "zelt-cloud-client-"));
const dataDir = join(work, "data");
const projectId = "demo-zelt";
const web = { apiKey: "fake-api-key", authDomain: "localhost", projectId, appId: "1:0:web:0" };

const startServer = () => startService(serverPath, { dataDir, projectId, apiKey: web.apiKey });

let fb;
let server;
let app;
let auth;
let db;
const ada = { email: "ada@example.com", password: "secret123" };
let adaUid;

async function connect(name) {
  return connectClient(fb, server, {
    web,
    name,
    persistence: [fb.indexedDBLocalPersistence, fb.browserLocalPersistence, fb.browserSessionPersistence],
  });
}

async function rejectsWithCode(promise, code) {
  await assert.rejects(promise, (e) => {
    assert.equal(e.code, code, e.message);
    return true;
  });
}

before(async () => {
  fb = await loadBrowserBuild(new URL("./entry.mjs", import.meta.url).pathname, join(work, "firebase-browser.mjs"));
  server = await startServer();
  ({ app, auth, db } = await connect("first"));
});

after(async () => {
  if (server) await server.stop();
  rmSync(work, { recursive: true, force: true });
});

test("create account, with the service errors mapped to the client codes", async () => {
  const cred = await fb.createUserWithEmailAndPassword(auth, ada.email, ada.password);
  adaUid = cred.user.uid;
  assert.equal(cred.user.email, ada.email);
  assert.equal(auth.currentUser.uid, adaUid);
  await rejectsWithCode(fb.createUserWithEmailAndPassword(auth, ada.email, "another123"), "auth/email-already-in-use");
  await rejectsWithCode(fb.createUserWithEmailAndPassword(auth, "x@example.com", "123"), "auth/weak-password");
  await rejectsWithCode(fb.createUserWithEmailAndPassword(auth, "not-an-email", "secret123"), "auth/invalid-email");
  assert.equal(auth.currentUser.uid, adaUid);
});

test("display name", async () => {
  await fb.updateProfile(auth.currentUser, { displayName: "Ada L" });
  assert.equal(auth.currentUser.displayName, "Ada L");
  await auth.currentUser.reload();
  assert.equal(auth.currentUser.displayName, "Ada L");
  const result = await auth.currentUser.getIdTokenResult(true);
  assert.equal(result.signInProvider, "password");
  assert.equal(result.claims.name, "Ada L");
});

test("the REST PATCH creates the profile document", async () => {
  const token = await auth.currentUser.getIdToken();
  const url = `${server.url}/v1/projects/${projectId}/databases/(default)/documents/users/${adaUid}`;
  const body = {
    fields: {
      uid: { stringValue: adaUid },
      email: { stringValue: ada.email },
      displayName: { stringValue: "Ada L" },
      createdAt: { timestampValue: new Date().toISOString() },
      role: { stringValue: "user" },
      none: { nullValue: null },
    },
  };
  const res = await fetch(url, {
    method: "PATCH",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(res.status, 200);
  assert.equal(res.headers.get("access-control-allow-origin"), "zelt://localhost");
  const snap = await fb.getDoc(fb.doc(db, "users", adaUid));
  assert.equal(snap.data().role, "user");
  assert.ok(snap.data().createdAt instanceof fb.Timestamp);
  assert.equal(snap.data().none, null);
});

test("get, set, merge and update with server timestamps", async () => {
  const ref = fb.doc(db, "users", adaUid, "progress", "data");
  assert.equal((await fb.getDoc(ref)).exists(), false);
  await fb.setDoc(ref, {
    level: 3,
    ratio: 0.75,
    nothing: null,
    when: new Date("2024-01-15T08:30:00.123Z"),
    nested: { a: { b: [1, "two", 3.5, false, null, { deep: "x" }] }, empty: {} },
    list: [],
    days: { "2024-01-15": 1, "with space": 2, "a.b": 3 },
    updatedAt: fb.serverTimestamp(),
  });
  let data = (await fb.getDoc(ref)).data();
  assert.equal(data.level, 3);
  assert.deepEqual(data.nested, { a: { b: [1, "two", 3.5, false, null, { deep: "x" }] }, empty: {} });
  assert.deepEqual(data.days, { "2024-01-15": 1, "with space": 2, "a.b": 3 });
  assert.equal(data.when.toDate().toISOString(), "2024-01-15T08:30:00.123Z");
  assert.ok(Math.abs(data.updatedAt.toMillis() - Date.now()) < 60_000);

  await fb.setDoc(ref, { xp: 1300, nested: { a: { c: 1 } }, days: { "2024-01-16": 5 }, updatedAt: fb.serverTimestamp() }, { merge: true });
  data = (await fb.getDoc(ref)).data();
  assert.equal(data.level, 3);
  assert.equal(data.xp, 1300);
  assert.deepEqual(data.nested.a, { b: [1, "two", 3.5, false, null, { deep: "x" }], c: 1 });
  assert.equal(data.days["2024-01-16"], 5);
  assert.equal(data.days["a.b"], 3);

  await fb.updateDoc(ref, { "nested.a.c": 2, level: fb.deleteField() });
  data = (await fb.getDoc(ref)).data();
  assert.equal(data.nested.a.c, 2);
  assert.equal("level" in data, false);

  await rejectsWithCode(fb.updateDoc(fb.doc(db, "users", adaUid, "dailyTasks", "2024-01-15"), { n: 1 }), "not-found");
});

test("add, ordered and limited queries, batch delete", async () => {
  const activities = fb.collection(db, "users", adaUid, "activities");
  const ids = [];
  for (const [minutes, day] of [
    [10, 1],
    [13, 4],
    [7, 2],
    [9, 3],
  ]) {
    const ref = await fb.addDoc(activities, {
      kind: "study",
      minutes,
      at: new Date(Date.UTC(2024, 0, day)),
      createdAt: fb.serverTimestamp(),
    });
    assert.match(ref.id, /^[A-Za-z0-9]{20}$/);
    ids.push(ref.id);
  }
  const latest = await fb.getDocs(fb.query(activities, fb.orderBy("at", "desc"), fb.limit(2)));
  assert.deepEqual(
    latest.docs.map((d) => d.data().minutes),
    [13, 9],
  );
  const byMinutes = await fb.getDocs(fb.query(activities, fb.orderBy("minutes")));
  assert.deepEqual(
    byMinutes.docs.map((d) => d.data().minutes),
    [7, 9, 10, 13],
  );
  const all = await fb.getDocs(activities);
  assert.equal(all.size, 4);

  const batch = fb.writeBatch(db);
  for (const id of ids) batch.delete(fb.doc(activities, id));
  batch.delete(fb.doc(activities, "does-not-exist"));
  await batch.commit();
  assert.equal((await fb.getDocs(activities)).size, 0);
});

test("sign out, then sign-in errors and sign-in", async () => {
  await fb.signOut(auth);
  assert.equal(auth.currentUser, null);
  await rejectsWithCode(fb.signInWithEmailAndPassword(auth, ada.email, "wrong-password"), "auth/wrong-password");
  await rejectsWithCode(fb.signInWithEmailAndPassword(auth, "nobody@example.com", "secret123"), "auth/user-not-found");
  await rejectsWithCode(fb.getDoc(fb.doc(db, "users", adaUid, "progress", "data")), "permission-denied");
  const cred = await fb.signInWithEmailAndPassword(auth, ada.email, ada.password);
  assert.equal(cred.user.uid, adaUid);
  assert.equal(cred.user.displayName, "Ada L");
});

test("another account cannot read or write Ada's documents", async () => {
  const other = await connect("other");
  await fb.createUserWithEmailAndPassword(other.auth, "bob@example.com", "secret456");
  const target = fb.doc(other.db, "users", adaUid, "progress", "data");
  await rejectsWithCode(fb.getDoc(target), "permission-denied");
  await rejectsWithCode(fb.setDoc(target, { xp: 0 }), "permission-denied");
  await rejectsWithCode(fb.getDocs(fb.collection(other.db, "users", adaUid, "activities")), "permission-denied");
  assert.equal((await fb.getDoc(fb.doc(db, "users", adaUid, "progress", "data"))).data().xp, 1300);
  await fb.deleteApp(other.app);
});

test("password reset mail reaches the outbox", async () => {
  await rejectsWithCode(fb.sendPasswordResetEmail(auth, "nobody@example.com"), "auth/user-not-found");
  await fb.sendPasswordResetEmail(auth, ada.email);
  const mails = readdirSync(join(dataDir, "outbox")).filter((f) => f.endsWith(".eml"));
  assert.equal(mails.length, 1);
  const mail = readFileSync(join(dataDir, "outbox", mails[0]), "utf8");
  assert.match(mail, /^To: <ada@example\.com>\r$/m);
  const link = mail.match(/http:\/\/127\.0\.0\.1:\d+\/__\/auth\/action\?\S+/)[0];
  const page = await (await fetch(link)).text();
  assert.match(page, /name="newPassword"/);
});

test("the sign-in is restored at restart", async () => {
  await fb.deleteApp(app);
  await server.stop();
  server = await startServer();
  const again = await connect("first"); // the stored sign-in belongs to the app's name
  await again.auth.authStateReady();
  assert.equal(again.auth.currentUser?.uid, adaUid);
  const snap = await fb.getDoc(fb.doc(again.db, "users", adaUid, "progress", "data"));
  assert.equal(snap.data().xp, 1300);
  await fb.signOut(again.auth);
  await fb.deleteApp(again.app);
});
