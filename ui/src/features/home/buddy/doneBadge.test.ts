import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { doneBadgeClass } from "./doneBadge";

type Rgb = [number, number, number];

// Read from disk: the test run hands style sheets to modules as empty text.
const styles = readFileSync(path.resolve(__dirname, "../../../index.css"), "utf8");
const palette = readFileSync(createRequire(__filename).resolve("tailwindcss/theme.css"), "utf8");

// The theme's own colours ("H S% L%" in :root and .dark) and the utility palette (oklch).
function themeColours(dark: boolean): Map<string, Rgb> {
  const block = styles.match(dark ? /\n\.dark \{([^}]*)\}/ : /\n:root \{([^}]*)\}/)?.[1] ?? "";
  const colours = new Map<string, Rgb>();
  for (const [, name, h, s, l] of block.matchAll(/--([a-z-]+):\s*([\d.]+) ([\d.]+)% ([\d.]+)%;/g))
    colours.set(name, hslToRgb(Number(h), Number(s) / 100, Number(l) / 100));
  for (const [, name, l, c, h] of palette.matchAll(/--color-([a-z]+-\d+): oklch\(([\d.]+)% ([\d.]+) ([\d.]+)\);/g))
    colours.set(name, oklchToRgb(Number(l) / 100, Number(c), Number(h)));
  return colours;
}

function hslToRgb(h: number, s: number, l: number): Rgb {
  const k = (n: number) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0), f(8), f(4)];
}

function oklchToRgb(l: number, c: number, h: number): Rgb {
  const a = c * Math.cos((h * Math.PI) / 180);
  const b = c * Math.sin((h * Math.PI) / 180);
  const l_ = (l + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m_ = (l - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s_ = (l - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l_ - 3.3077115913 * m_ + 0.2309699292 * s_,
    -1.2684380046 * l_ + 2.6097574011 * m_ - 0.3413193965 * s_,
    -0.0041960863 * l_ - 0.7034186147 * m_ + 1.707614701 * s_,
  ];
  const encode = (v: number) => Math.min(1, Math.max(0, v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055));
  return linear.map(encode) as Rgb;
}

const luminance = (rgb: Rgb) =>
  rgb.map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The text and background colours the classes give in a theme, the background laid over `surface`. */
function painted(classes: string, dark: boolean, surface: string): { text: Rgb; back: Rgb } {
  const colours = themeColours(dark);
  const pick = (kind: "bg" | "text") => {
    let found: { colour: Rgb; alpha: number } | null = null;
    for (const cls of classes.split(/\s+/)) {
      const themed = cls.startsWith("dark:");
      if (themed && !dark) continue;
      const match = (themed ? cls.slice(5) : cls).match(/^(bg|text)-([a-z]+(?:-[a-z0-9]+)*?)(?:\/(\d+))?$/);
      if (!match || match[1] !== kind || !colours.has(match[2])) continue;
      if (found && !themed) continue;
      found = { colour: colours.get(match[2])!, alpha: match[3] ? Number(match[3]) / 100 : 1 };
    }
    return found;
  };
  const under = colours.get(surface)!;
  const bg = pick("bg");
  const back = bg ? (bg.colour.map((v, i) => v * bg.alpha + under[i] * (1 - bg.alpha)) as Rgb) : under;
  const text = pick("text");
  if (!text) throw new Error(`no text colour in "${classes}"`);
  return { text: text.colour, back };
}

describe("the buddy's count badge reads at 4.5:1 on its card", () => {
  it.each(
    [0, 1, 2, 3].flatMap((done) => [false, true].map((dark) => ({ done, dark, name: `${done}/3 done, ${dark ? "dark" : "light"}` }))),
  )("$name", ({ done, dark }) => {
    const { text, back } = painted(doneBadgeClass(done), dark, "card");
    expect(contrast(text, back)).toBeGreaterThanOrEqual(4.5);
  });
});
