import { describe, expect, it } from "vitest";
import { exportDiagramSvg, withOuterSize } from "./svgExport";
import { utf8ToBase64 } from "@/lib/base64";

function areaWith(markup: string): HTMLDivElement {
  const area = document.createElement("div");
  area.innerHTML = markup;
  return area;
}

function parse(text: string): Document {
  const doc = new DOMParser().parseFromString(text, "image/svg+xml");
  expect(doc.querySelector("parsererror")).toBeNull();
  return doc;
}

describe("exportDiagramSvg", () => {
  it("puts the background first, then the font rule, then the drawing, as well-formed XML", () => {
    const text = exportDiagramSvg(areaWith('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 120"><g id="drawn"></g></svg>'))!;
    const root = parse(text).documentElement;
    expect(root.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(root.getAttribute("xmlns:xlink")).toBe("http://www.w3.org/1999/xlink");
    expect(root.getAttribute("viewBox")).toBe("0 0 300 120");
    const [background, defs, drawn] = Array.from(root.children);
    expect([background.tagName, background.getAttribute("fill"), background.getAttribute("width")]).toEqual(["rect", "#020817", "100%"]);
    expect(defs.tagName).toBe("defs");
    expect(defs.textContent).toBe("* { font-family: Inter, system-ui, sans-serif; }");
    expect(drawn.id).toBe("drawn");
  });

  it("keeps the spaces between a label's words for renderers outside the browser", () => {
    const text = exportDiagramSvg(
      areaWith('<svg viewBox="0 0 9 9"><text><tspan><tspan>Report</tspan><tspan> it</tspan></tspan></text></svg>'),
    )!;
    const label = parse(text).querySelector("text")!;
    expect(label.getAttributeNS("http://www.w3.org/XML/1998/namespace", "space")).toBe("preserve");
    expect(text).toContain('<text xml:space="preserve">');
  });

  it("adds a 960 by 720 viewBox when the drawing has neither a viewBox nor a size", () => {
    const root = parse(exportDiagramSvg(areaWith("<svg><g></g></svg>"))!).documentElement;
    expect(root.getAttribute("viewBox")).toBe("0 0 960 720");
  });

  it("leaves the drawn element untouched and yields null when nothing is drawn", () => {
    const area = areaWith('<svg viewBox="0 0 1 1"></svg>');
    exportDiagramSvg(area);
    expect(area.innerHTML).toBe('<svg viewBox="0 0 1 1"></svg>');
    expect(exportDiagramSvg(areaWith("<p>no diagram</p>"))).toBeNull();
    expect(exportDiagramSvg(null)).toBeNull();
  });
});

describe("withOuterSize", () => {
  it("changes only the outer element's width and height", () => {
    expect(withOuterSize('<svg width="100%" stroke-width="2" height="5"><rect width="3"/></svg>', 900, 450)).toBe(
      '<svg width="900" stroke-width="2" height="450"><rect width="3"/></svg>',
    );
    expect(withOuterSize('<svg viewBox="0 0 1 1"><rect width="3"/></svg>', 9, 9)).toBe('<svg viewBox="0 0 1 1"><rect width="3"/></svg>');
  });
});

describe("utf8ToBase64", () => {
  it.each(["", "plain", "خادم → Zugriff 🔐", "x".repeat(100_000)])("round-trips %#", (text) => {
    const bytes = Uint8Array.from(atob(utf8ToBase64(text)), (c) => c.charCodeAt(0));
    expect(new TextDecoder().decode(bytes)).toBe(text);
  });
});
