// The bridge through the real window: commands, their failures, the capability.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invoke, startApp } from "./lib/harness.mjs";

describe("bridge", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  it("answers greet through the page's invokeCommand path", async () => {
    const answer = await invoke(app.driver, "greet", { name: "Ada" });
    assert.equal(typeof answer.ok, "string");
    assert.match(answer.ok, /^Hello, Ada! You've been greeted from .+!$/);
  });

  it("hands the page its settings, pointing the account library at the local service", async () => {
    const config = await app.driver.executeScript("return window.__ZELT_CONFIG__");
    assert.equal(config.hosted.mode, "local");
    assert.match(config.hosted.emulatorHost, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal(config.hosted.restHost, config.hosted.emulatorHost);
    assert.equal(typeof config.aiGateway.url, "string");
    assert.equal(typeof config.provider.name, "string");
    // The service answers the page's origin.
    const status = await app.driver.executeAsyncScript(
      "const done = arguments[1]; fetch(arguments[0]).then((r) => done(r.status), (e) => done(String(e)));",
      config.hosted.emulatorHost + "/",
    );
    assert.equal(typeof status, "number", String(status));
  });

  it("rejects with exactly the back-end's text", async () => {
    const cases = [
      ["greet", {}, "invalid args `name` for command `greet`: command greet missing required key name"],
      ["greet", { name: null }, "invalid args `name` for command `greet`: invalid type: null, expected a borrowed string"],
      ["Greet", { name: "x" }, "Command Greet not found"],
      ["plugin:opener|open_path", { path: "/etc" }, "Command plugin:opener|open_path not allowed by ACL"],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }, "Not allowed to open url file:///etc/passwd"],
    ];
    for (const [name, args, text] of cases) {
      assert.deepEqual(await invoke(app.driver, name, args), { err: text }, name);
    }
  });

  it("refuses half of a cut emoji by the argument's name", async () => {
    // Built in the page: on its way through the driver the lone half could be replaced.
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const cut = "\u{1F600}".slice(0, 1);
       window.__ZELT__.invoke("encrypt_text", { plaintext: "p", password: "k" + cut, algorithm: "AES-256-GCM" })
         .then((ok) => done({ ok }), (err) => done({ err }));`,
    );
    assert.deepEqual(answer, {
      err:
        "invalid args `password` for command `encrypt_text`: " +
        "the value holds a lone UTF-16 surrogate (half of a character), which is not Unicode text",
    });
  });
});

describe("events and dialogs", () => {
  let app;
  let dir;
  before(async () => {
    const { mkdtemp, writeFile } = await import("node:fs/promises");
    const { tmpdir } = await import("node:os");
    dir = await mkdtemp(`${tmpdir()}/zelt-dialogs-`);
    await writeFile(`${dir}/answers.json`, JSON.stringify({ open: "/tmp/picked.png", save: null }));
    app = await startApp({ env: { ZELT_AUTOMATION_DIALOGS: `${dir}/answers.json` } });
  });
  after(async () => {
    await app?.stop();
    const { rm } = await import("node:fs/promises");
    await rm(dir, { recursive: true, force: true });
  });

  it("delivers a page's emit to its listeners in order, and nothing after unlisten", async () => {
    const seen = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const seen = [];
      window.__ZELT__.event.listen("tick", (e) => seen.push([e.event, e.payload])).then(async (unlisten) => {
        for (let i = 0; i < 50; i++) window.__ZELT__.event.emit("tick", i);
        await window.__ZELT__.event.emit("tick", "last");
        await new Promise((r) => setTimeout(r, 100));
        await unlisten();
        await window.__ZELT__.event.emit("tick", "after");
        await new Promise((r) => setTimeout(r, 100));
        done(seen);
      });`);
    const expected = [...Array.from({ length: 50 }, (_, i) => ["tick", i]), ["tick", "last"]];
    assert.deepEqual(seen, expected);
  });

  it("answers open and save dialogs with a path or null", async () => {
    const { readFile } = await import("node:fs/promises");
    const options = { multiple: false, filters: [{ name: "Images", extensions: ["png", "jpg"] }] };
    assert.deepEqual(await invoke(app.driver, "plugin:dialog|open", { options }), { ok: "/tmp/picked.png" });
    assert.deepEqual(await invoke(app.driver, "plugin:dialog|save", { options: { defaultPath: "clean.png" } }), {
      ok: null,
    });
    const log = (await readFile(`${dir}/answers.json.log`, "utf8"))
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.deepEqual(
      log.map((l) => l.dialog),
      ["open", "save"],
    );
    assert.deepEqual(log[0].request.filters, options.filters);
    assert.equal(log[1].request.defaultPath, "clean.png");
  });
});
