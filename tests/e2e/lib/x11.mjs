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

/** The application's main window (its title starts with ZELT). */
export async function mainWindow() {
  const [id] = await waitFor(
    async () => {
      const ids = await findWindows("^ZELT");
      return ids.length ? ids : null;
    },
    TIMEOUT,
    "the main window",
  );
  return id;
}

/** An element's centre in the window's own coordinates (the page fills the window). */
export async function centreOf(driver, element) {
  const box = await driver.executeScript((e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, element);
  return { x: Math.round(box.x), y: Math.round(box.y) };
}

/** A real pointer click on the element: unlike a script's click(), it carries a user gesture. */
export async function realClick(driver, element) {
  const id = await mainWindow();
  const { x, y } = await centreOf(driver, element);
  await xdotool("mousemove", "--window", id, x, y);
  await new Promise((r) => setTimeout(r, 150));
  await xdotool("click", 1);
}

/**
 * A real press at `from`, moves in steps to `to`, release. Both are in the
 * window's coordinates; `to` may lie outside the window (the pointer stops at
 * the screen's edge).
 */
export async function realDrag(from, to, steps = 8) {
  const id = await mainWindow();
  const origin = await geometry(id);
  const screen = await screenSize();
  const onScreen = ({ x, y }) => [
    Math.min(screen.width - 1, Math.max(0, Math.round(origin.x + x))),
    Math.min(screen.height - 1, Math.max(0, Math.round(origin.y + y))),
  ];
  await xdotool("mousemove", ...onScreen(from));
  await xdotool("mousedown", 1);
  for (let i = 1; i <= steps; i++) {
    await xdotool("mousemove", ...onScreen({ x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }));
    await new Promise((r) => setTimeout(r, 30));
  }
  await xdotool("mouseup", 1);
}
