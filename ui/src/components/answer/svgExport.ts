// Turns the drawn diagram into a stand-alone SVG file: namespaces declared, a
// viewBox always present, the font pinned and the dark background painted in,
// so the file looks the same outside the window.

const SVG_NS = "http://www.w3.org/2000/svg";
const XLINK_NS = "http://www.w3.org/1999/xlink";
const XMLNS_NS = "http://www.w3.org/2000/xmlns/";
const XML_NS = "http://www.w3.org/XML/1998/namespace";
export const DIAGRAM_BACKGROUND = "#020817";
const FALLBACK_SIZE = { width: 960, height: 720 };

function viewBoxOf(svg: SVGSVGElement): number[] | null {
  const raw = svg.getAttribute("viewBox");
  if (!raw) return null;
  const numbers = raw
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  return numbers.length === 4 && numbers.every(Number.isFinite) ? numbers : null;
}

/** The diagram's size: its viewBox, else its size on screen, else 960 by 720 (zero counts as absent). */
export function diagramSize(svg: SVGSVGElement): { width: number; height: number } {
  const box = viewBoxOf(svg);
  const rect = svg.getBoundingClientRect();
  return {
    width: box?.[2] || rect.width || FALLBACK_SIZE.width,
    height: box?.[3] || rect.height || FALLBACK_SIZE.height,
  };
}

/** The SVG text of the diagram inside `area`, or null when nothing is drawn there. */
export function exportDiagramSvg(area: Element | null): string | null {
  const drawn = area?.querySelector("svg");
  if (!drawn) return null;
  const copy = drawn.cloneNode(true) as SVGSVGElement;
  copy.setAttributeNS(XMLNS_NS, "xmlns", SVG_NS);
  copy.setAttributeNS(XMLNS_NS, "xmlns:xlink", XLINK_NS);

  // A label's words are pieces of text that each but the first begin with a
  // space; renderers outside the browser strip that space unless told to keep it.
  for (const text of copy.querySelectorAll("text")) text.setAttributeNS(XML_NS, "xml:space", "preserve");

  const { width, height } = diagramSize(drawn);
  if (!copy.hasAttribute("viewBox")) copy.setAttribute("viewBox", `0 0 ${width} ${height}`);

  const doc = copy.ownerDocument;
  const defs = doc.createElementNS(SVG_NS, "defs");
  const style = doc.createElementNS(SVG_NS, "style");
  style.textContent = "* { font-family: Inter, system-ui, sans-serif; }";
  defs.appendChild(style);
  copy.insertBefore(defs, copy.firstChild);

  const background = doc.createElementNS(SVG_NS, "rect");
  background.setAttribute("width", "100%");
  background.setAttribute("height", "100%");
  background.setAttribute("fill", DIAGRAM_BACKGROUND);
  copy.insertBefore(background, defs);

  return new XMLSerializer().serializeToString(copy);
}

/** Sets the outer svg element's width and height attributes, where it has them. */
export function withOuterSize(svgText: string, width: number, height: number): string {
  const open = /<svg\b[^>]*>/.exec(svgText);
  if (!open) return svgText;
  const tag = open[0].replace(/(\s)width="[^"]*"/, `$1width="${width}"`).replace(/(\s)height="[^"]*"/, `$1height="${height}"`);
  return svgText.slice(0, open.index) + tag + svgText.slice(open.index + open[0].length);
}
