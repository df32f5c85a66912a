// Real-pointer and window-manager helpers (xdotool) for what WebDriver cannot do.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { TIMEOUT } from "./timing.mjs";

const run = promisify(execFile);

export async function xdotool(...args) {
  const { stdout } = await run("xdotool", args.map(String));
  return stdout.trim();
}

// The ids of visible windows whose title matches the regular expression.
export async function findWindows(titlePattern) {
  try {
    const out = await xdotool("search", "--onlyvisible", "--name", titlePattern);
    return out ? out.split("\n") : [];
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function geometry(id) {
  const out = await xdotool("getwindowgeometry", "--shell", id);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)`, "m"))[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

export async function screenSize() {
  const [width, height] = (await xdotool("getdisplaygeometry")).split(" ").map(Number);
  return { width, height };
}

export async function waitFor(check, timeoutMs = TIMEOUT, what = "condition") {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
