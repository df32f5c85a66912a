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
});
