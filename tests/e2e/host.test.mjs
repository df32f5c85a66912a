// The application handle as back-end commands use it from other threads: events
// from the terminal's reader, the save dialog from the command runtime, and the
// window closing ends the process.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { appProcesses, invoke, startApp } from "./lib/harness.mjs";
import { TIMEOUT } from "./lib/timing.mjs";
import { findWindows, waitFor } from "./lib/x11.mjs";

describe("application handle", () => {
  let app;
  let dir;
  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "zelt-host-"));
    await writeFile(path.join(dir, "answers.json"), JSON.stringify({ save: path.join(dir, "chart.svg") }));
    app = await startApp({ env: { ZELT_AUTOMATION_DIALOGS: path.join(dir, "answers.json") } });
  });
  after(async () => {
    await app?.stop();
    await rm(dir, { recursive: true, force: true });
  });

  it("carries terminal output events from the reader thread to the page's listener", async () => {
    await app.driver.executeScript(`
      window.__pty = "";
      return window.__ZELT__.event.listen("pty-output", (e) => { window.__pty += e.payload; });`);
    const answer = await invoke(app.driver, "write_to_pty", { data: "echo zelt-$((40+2))-marker\n" });
    assert.deepEqual(answer, { ok: null });
    await waitFor(() => app.driver.executeScript("return window.__pty.includes('zelt-42-marker')"), TIMEOUT, "the terminal's output");
  });

  it("asks for a save path from the command runtime and answers when the dialog does", async () => {
    const svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    const answer = await invoke(app.driver, "save_diagram", {
      fileName: "chart.svg",
      contentBase64: Buffer.from(svg).toString("base64"),
    });
    assert.deepEqual(answer, { ok: true });
    assert.equal(await readFile(path.join(dir, "chart.svg"), "utf8"), svg);
    const log = JSON.parse((await readFile(path.join(dir, "answers.json.log"), "utf8")).trim());
    assert.equal(log.request.defaultName, "chart.svg");
  });

  it("ends when its window is closed", async () => {
    assert.equal((await appProcesses(app.driverPid)).length, 1);
    await invoke(app.driver, "plugin:window|close").catch(() => {});
    await waitFor(async () => (await findWindows("^ZELT - Security Dashboard$")).length === 0, TIMEOUT, "the window to go");
    await waitFor(async () => (await appProcesses(app.driverPid)).length === 0, TIMEOUT, "the process to end");
  });
});
