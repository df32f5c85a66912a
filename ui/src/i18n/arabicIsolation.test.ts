import { describe, expect, it } from "vitest";
import { isolate, isolateLtr } from "@/lib/arabicText";
import { bundledResources } from "./setup";

// An address with its scheme (or the scheme alone), an e-mail address, a domain,
// path or file name, a masked number or a code of digit groups: left to right
// inside an Arabic sentence, they must stand in an isolate of their own or the
// sentence's direction reorders them ("//:https", "913 482").
const LTR_VALUE = new RegExp(
  [
    String.raw`[A-Za-z][A-Za-z0-9+.-]*:\/\/[^\s"'<>()\[\]،؛]*`,
    String.raw`[\w.+-]+@[\w-]+(?:\.[\w-]+)+`,
    String.raw`(?:[A-Za-z0-9_-]+\.)+[A-Za-z][A-Za-z0-9_-]*(?:\/[^\s"'<>()\[\]،؛]*)?`,
    String.raw`[*•]{2,} ?\d+`,
    String.raw`\d+(?:[ -]\d+)+`,
  ].join("|"),
  "g",
);
const ISOLATED = /[\u2066\u2067\u2068][^\u2066-\u2069]*\u2069/g;
const ARABIC = /[\u0600-\u06FF]/;

/** The values of `text` left outside any isolate. */
function unisolated(text: string): string[] {
  return [...text.replace(ISOLATED, " ").matchAll(LTR_VALUE)].map((m) => m[0]);
}

function texts(tree: unknown, path: string, out: [string, string][]): [string, string][] {
  if (typeof tree === "string") out.push([path, tree]);
  else if (Array.isArray(tree)) tree.forEach((v, i) => texts(v, `${path}[${i}]`, out));
  else if (tree && typeof tree === "object") for (const [k, v] of Object.entries(tree)) texts(v, `${path}.${k}`, out);
  return out;
}

describe("addresses and codes inside Arabic texts", () => {
  it.each([
    ["الرابط يبدأ بـ https:// دائمًا", ["https://"]],
    ["رمزك: 482 913", ["482 913"]],
    ["الحساب ********4829", ["********4829"]],
    ["راسلنا على help@acme.example.", ["help@acme.example"]],
    ["افتح الملف Q4_Report.pdf الآن", ["Q4_Report.pdf"]],
    ["ادخل إلى bit.ly/3xPkg7 الآن", ["bit.ly/3xPkg7"]],
    [`الرابط يبدأ بـ ${isolateLtr("https://")} دائمًا`, []],
    [`راسلنا على ${isolateLtr("help@acme.example")}.`, []],
    [`لا تطبيقات تطابق «${isolate("gmail.com")}»`, []],
    // Plain numbers, prices and Latin words read right as they are.
    ["أُرسلت 1,204 رسائل بقيمة 4.99 دولارات في Slack", []],
  ])("finds what is left unisolated in %j", (text, found) => {
    expect(unisolated(text)).toEqual(found);
  });

  it("isolates every one in the Arabic tables", () => {
    const arabic = bundledResources.ar as Record<string, unknown>;
    const offenders = Object.entries(arabic)
      .flatMap(([namespace, table]) => texts(table, namespace, []))
      .filter(([, text]) => ARABIC.test(text))
      .flatMap(([path, text]) => unisolated(text).map((value) => `${path}: ${value}`));
    expect(offenders).toEqual([]);
  });
});
