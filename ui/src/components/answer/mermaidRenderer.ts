// The diagram renderer, loaded on first use so the first screen does not carry it.
import type { Mermaid } from "mermaid";

let loading: Promise<Mermaid> | null = null;

function load(): Promise<Mermaid> {
  loading ??= import("mermaid").then(
    ({ default: mermaid }) => {
      mermaid.initialize({
        startOnLoad: false,
        theme: "dark",
        securityLevel: "strict",
        fontFamily: "Inter, system-ui, sans-serif",
        // Failures are ours to report; the renderer draws no error picture.
        suppressErrorRendering: true,
        // Labels as SVG text, not HTML blocks: a saved diagram then shows them in
        // any program, and a copied picture does not taint the canvas.
        htmlLabels: false,
        flowchart: { useMaxWidth: true, htmlLabels: false },
        sequence: { useMaxWidth: true },
        er: { useMaxWidth: true },
        class: { useMaxWidth: true },
      });
      return mermaid;
    },
    (error: unknown) => {
      loading = null; // a later diagram tries again
      throw error;
    },
  );
  return loading;
}

/** The renderer's own limit: a longer source it would draw as a picture of that message. */
export const MAX_DIAGRAM_SOURCE = 50_000;
/** Subgraphs (and braced blocks) inside each other; the layout's time grows with the cube of it or worse. */
export const MAX_DIAGRAM_NESTING = 16;

const OPENS = /^subgraph\b|\{$/;
const CLOSES = /^(?:end\b|\})/;

/**
 * Why a source is too large or too deep to draw, or null. Read line by line
 * before the renderer sees it: a deep one would hold the window for minutes.
 */
export function diagramTooLarge(source: string): string | null {
  if (source.length > MAX_DIAGRAM_SOURCE) return `Diagram too large to draw: ${source.length} characters, at most ${MAX_DIAGRAM_SOURCE}`;
  let depth = 0;
  for (const raw of source.split("\n")) {
    const line = raw.trim();
    if (OPENS.test(line)) {
      if (++depth > MAX_DIAGRAM_NESTING) return `Diagram too deep to draw: more than ${MAX_DIAGRAM_NESTING} nested blocks`;
    } else if (CLOSES.test(line)) {
      depth = Math.max(0, depth - 1);
    }
  }
  return null;
}

/**
 * The SVG text of one diagram; rejects when it is too large or too deep to
 * draw, with the renderer's error on bad syntax, or with `signal`'s reason once
 * the attempt is given up.
 */
export async function renderDiagram(id: string, source: string, signal?: AbortSignal): Promise<string> {
  const refused = diagramTooLarge(source);
  if (refused) throw new Error(refused);
  const mermaid = await load();
  // A drawing holds the window for a while and cannot be stopped once begun: one
  // given up while the renderer loaded (its view gone, a newer source) is never begun.
  signal?.throwIfAborted();
  const { svg } = await mermaid.render(id, source);
  return svg;
}

/** "mermaid-" and nine base-36 characters (fewer when the random number is short). */
export function freshDiagramId(): string {
  return `mermaid-${Math.random().toString(36).substring(2, 11)}`;
}
