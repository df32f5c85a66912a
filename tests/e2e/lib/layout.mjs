// Looks at a page the way a user would: at the window's smallest size and at its
// default size, in both themes and both languages. Each combination is saved as
// a screenshot and probed for horizontal overflow, clipped text, error and status
// texts too faint to read, and anything the page's content policy refused.
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { repoRoot, takePolicyViolations, watchPolicyViolations } from "./harness.mjs";
import { findWindows, xdotool } from "./x11.mjs";

export const SIZES = [
  { width: 600, height: 700 },
  { width: 1200, height: 800 },
];
export const THEMES = ["light", "dark"];
export const LANGUAGES = ["en", "ar"];
export const SCREENSHOT_DIR = process.env.ZELT_E2E_SCREENSHOTS ?? path.join(repoRoot, "build/e2e-screenshots");

import { TIMEOUT } from "./timing.mjs";
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs in the page. An element is reported when it is drawn, holds text of its
// own, and either its content is wider than its box while the box cuts it off
// (no ellipsis, no scrolling) or it reaches past the window's sides. Neither the
// document nor any scroll area may scroll sideways (mark one that should with
// data-layout-scroll-x). Mark an element data-layout-ignore to leave it and its
// content out (a deliberately clipped decoration).
function probe() {
  const problems = [];
  const doc = document.documentElement;
  if (doc.scrollWidth > doc.clientWidth + 1) problems.push(`the page scrolls sideways (${doc.scrollWidth} > ${doc.clientWidth})`);
  const describe = (el) => {
    const id = el.id ? `#${el.id}` : "";
    const test = el.getAttribute("data-testid") ? `[data-testid=${el.getAttribute("data-testid")}]` : "";
    const text = (el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 60);
    return `${el.tagName.toLowerCase()}${id}${test} "${text}"`;
  };
  const ownText = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
  const width = window.innerWidth;
  for (const el of document.body.querySelectorAll("*")) {
    if (el.closest("[data-layout-ignore]")) continue;
    const style = getComputedStyle(el);
    // A scroll area that scrolls sideways hides part of the page; mark one that should data-layout-scroll-x.
    if (["auto", "scroll"].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1 && !el.hasAttribute("data-layout-scroll-x")) {
      const box = el.getBoundingClientRect();
      const wide = [...el.querySelectorAll("*")].find((child) => {
        const r = child.getBoundingClientRect();
        return r.width > 0 && (r.right > box.right + 1 || r.left < box.left - 1);
      });
      problems.push(
        `${describe(el)} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})${wide ? `, first wide: ${describe(wide)}` : ""}`,
      );
    }
    if (style.display === "none" || style.visibility === "hidden" || Number(style.opacity) === 0) continue;
    const box = el.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    if (!ownText(el)) continue;
    // Inside a box that scrolls sideways on purpose, reaching past the window is fine.
    let scroller = el.parentElement;
    let insideScroller = false;
    while (scroller && scroller !== document.body) {
      const s = getComputedStyle(scroller);
      if (["auto", "scroll"].includes(s.overflowX)) {
        insideScroller = true;
        break;
      }
      scroller = scroller.parentElement;
    }
    if (!insideScroller && (box.right > width + 1 || box.left < -1) && style.position !== "fixed")
      problems.push(`${describe(el)} reaches past the window (${Math.round(box.left)}..${Math.round(box.right)} of ${width})`);
    const cuts = ["hidden", "clip"].includes(style.overflowX);
    if (cuts && style.textOverflow !== "ellipsis" && el.scrollWidth > el.clientWidth + 1)
      problems.push(`${describe(el)} cuts its text (${el.scrollWidth} > ${el.clientWidth})`);
    const cutsY = ["hidden", "clip"].includes(style.overflowY);
    if (cutsY && style.webkitLineClamp === "none" && el.scrollHeight > el.clientHeight + 2)
      problems.push(`${describe(el)} cuts its text vertically (${el.scrollHeight} > ${el.clientHeight})`);
  }
  return problems;
}

// Runs in the page. Every error or status text on show (inside role="alert" or
// role="status") must reach 4.5:1 against what is drawn behind it. Colours are
// composited the way the page paints them, on a one-pixel canvas: the canvas
// reads any CSS colour form (oklch, color-mix) and blends each translucent
// background over the one below. A text over a picture or gradient cannot be
// measured this way and is left out.
function contrastProbe() {
  const problems = [];
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const paint = canvas.getContext("2d", { willReadFrequently: true });
  const pixel = () => [...paint.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  const fill = (css) => {
    paint.fillStyle = "rgba(0, 0, 0, 0)";
    paint.fillStyle = css;
    paint.fillRect(0, 0, 1, 1);
  };
  const luminance = ([r, g, b]) => {
    const channel = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const visible = (el) => {
    const style = getComputedStyle(el);
    if (style.display === "none" || style.visibility === "hidden" || Number(style.opacity) === 0) return false;
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  const ownText = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
  const seen = new Set();
  for (const region of document.querySelectorAll('[role="alert"], [role="status"]')) {
    if (region.closest("[data-layout-ignore]") || !visible(region)) continue;
    for (const el of [region, ...region.querySelectorAll("*")]) {
      if (seen.has(el) || !ownText(el) || !visible(el)) continue;
      seen.add(el);
      const chain = [];
      for (let node = el; node; node = node.parentElement) chain.unshift(node);
      if (chain.some((node) => getComputedStyle(node).backgroundImage !== "none")) continue;
      paint.globalCompositeOperation = "copy";
      fill("#ffffff");
      paint.globalCompositeOperation = "source-over";
      for (const node of chain) fill(getComputedStyle(node).backgroundColor);
      const back = pixel();
      fill(getComputedStyle(el).color);
      const front = pixel();
      const [hi, lo] = [luminance(front), luminance(back)].sort((a, b) => b - a);
      const ratio = (hi + 0.05) / (lo + 0.05);
      if (ratio < 4.5) {
        const text = (el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 60);
        problems.push(`error or status text "${text}" reads at ${ratio.toFixed(2)}:1 (rgb(${front}) on rgb(${back})), below 4.5:1`);
      }
    }
  }
  return problems;
}

/** Resizes the window and waits until the page has been given the new width. */
export async function setWindowSize(driver, { width, height }) {
  try {
    await driver.manage().window().setRect({ width, height });
  } catch {
    const [id] = await findWindows("ZELT");
    if (id) await xdotool("windowsize", id, width, height);
  }
  // The page reports the size it was given; wait for it.
  const deadline = Date.now() + TIMEOUT;
  while (Date.now() < deadline) {
    const inner = await driver.executeScript(() => [window.innerWidth, window.innerHeight]);
    if (Math.abs(inner[0] - width) <= 2) return;
    await pause(50);
  }
}

/** Switches the interface language through the title bar's toggle ("en" or "ar"). */
export async function setLanguage(driver, language) {
  const current = await driver.executeScript(() => document.documentElement.lang);
  if ((current === "ar") === (language === "ar")) return;
  const toggle = await driver.wait(until.elementLocated(By.css('header button[title="English"], header button[title="العربية"]')), TIMEOUT);
  await toggle.click();
  // The document's language flips at the click, the page's texts only when React has drawn them
  // (a click in between lands where the old texts had put its target): wait for the toggle's own
  // label, drawn with the rest, and a frame after it.
  const shown = language === "ar" ? "English" : "العربية";
  await driver.wait(
    () => driver.executeScript((title) => document.querySelector(`header button[title="${title}"]`) !== null, shown),
    TIMEOUT,
    `the page did not show ${language}`,
  );
  await driver.executeAsyncScript((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

/** Switches the theme through the title bar's toggle ("light" or "dark"). */
export async function setTheme(driver, theme) {
  const dark = await driver.executeScript(() => document.documentElement.classList.contains("dark"));
  if (dark === (theme === "dark")) return;
  await (await driver.findElement(By.css('header button[aria-label="Toggle theme"]'))).click();
  await driver.wait(
    async () => (await driver.executeScript(() => document.documentElement.classList.contains("dark"))) === (theme === "dark"),
    TIMEOUT,
  );
}

/**
 * checkLayout(driver, name, options) -> list of problems (empty when clean)
 *
 * For every size x theme x language: switches to it, waits for `ready(driver)`
 * when given (say, until an element of the page is shown) and a short settle,
 * saves SCREENSHOT_DIR/<name>-<width>x<height>-<theme>-<language>.png and probes
 * the page. Each problem reads "<name> <combination>: <what>". Options narrow
 * the combinations: { sizes, themes, languages, ready, settleMs (400) }. The
 * window is left at 1200x800, light, English.
 */
export async function checkLayout(driver, name, options = {}) {
  const { sizes = SIZES, themes = THEMES, languages = LANGUAGES, ready, settleMs = 400 } = options;
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  const problems = [];
  await watchPolicyViolations(driver);
  try {
    for (const language of languages) {
      await setLanguage(driver, language);
      for (const theme of themes) {
        await setTheme(driver, theme);
        for (const size of sizes) {
          await setWindowSize(driver, size);
          if (ready) await ready(driver);
          await pause(settleMs);
          const combination = `${size.width}x${size.height}-${theme}-${language}`;
          const png = await driver.takeScreenshot();
          await writeFile(path.join(SCREENSHOT_DIR, `${name}-${combination}.png`), png, "base64");
          for (const problem of await driver.executeScript(probe)) problems.push(`${name} ${combination}: ${problem}`);
          for (const problem of await driver.executeScript(contrastProbe)) problems.push(`${name} ${combination}: ${problem}`);
          for (const refused of await takePolicyViolations(driver))
            problems.push(`${name} ${combination}: the content policy refused ${refused}`);
        }
      }
    }
  } finally {
    await setWindowSize(driver, SIZES[1]);
    await setTheme(driver, "light");
    await setLanguage(driver, "en");
  }
  return problems;
}
