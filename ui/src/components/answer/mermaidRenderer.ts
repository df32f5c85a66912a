// The diagram renderer, loaded on first use so the first screen does not carry it.
import type { Mermaid } from "mermaid";
import { checkDiagram } from "./diagramChecker";
import { shapeRefusal } from "./diagramShape";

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

/** Why a source is too long to parse, or null. */
export function diagramTooLong(source: string): string | null {
  return source.length > MAX_DIAGRAM_SOURCE
    ? `Diagram too large to draw: ${source.length} characters, at most ${MAX_DIAGRAM_SOURCE}`
    : null;
}

/**
 * The SVG text of one diagram; rejects when it is too large or too deep to
 * draw, with the renderer's error on bad syntax, or with `signal`'s reason once
 * the attempt is given up.
 */
export async function renderDiagram(id: string, source: string, signal?: AbortSignal): Promise<string> {
  const tooLong = diagramTooLong(source);
  if (tooLong) throw new Error(tooLong);
  const [mermaid, shape] = await Promise.all([load(), checkDiagram(source, load, signal)]);
  const refused = shapeRefusal(shape);
  if (refused) throw new Error(refused);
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
