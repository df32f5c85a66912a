import { describe, expect, it, vi } from "vitest";
import { diagramTooLarge, MAX_DIAGRAM_NESTING, MAX_DIAGRAM_SOURCE, renderDiagram } from "./mermaidRenderer";

const mermaid = vi.hoisted(() => ({ initialize: vi.fn(), render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"></svg>` })) }));
vi.mock("mermaid", () => ({ default: mermaid }));

const nested = (depth: number) =>
  `flowchart TB\n${Array.from({ length: depth }, (_, i) => `subgraph s${i}\n`).join("")}  a --> b\n${"end\n".repeat(depth)}`;
const edges = (count: number) =>
  `flowchart LR\n${Array.from({ length: count }, (_, i) => `  n${i % 300} --> n${(i * 7 + 1) % 300}\n`).join("")}`;

describe("renderDiagram", () => {
  it("draws an attempt still wanted once the renderer has loaded, and never begins one given up meanwhile", async () => {
    const givenUp = new AbortController();
    const abandoned = renderDiagram("mermaid-gone", "flowchart LR\n  A --> B", givenUp.signal);
    givenUp.abort();
    const wanted = renderDiagram("mermaid-kept", "flowchart LR\n  A --> B", new AbortController().signal);

    await expect(abandoned).rejects.toThrow();
    await expect(wanted).resolves.toBe('<svg id="mermaid-kept"></svg>');
    expect(mermaid.render.mock.calls.map(([id]) => id)).toEqual(["mermaid-kept"]);
    expect(mermaid.initialize).toHaveBeenCalledTimes(1);
  });

  it("refuses a source too deep to draw without handing it to the renderer", async () => {
    mermaid.render.mockClear();
    await expect(renderDiagram("mermaid-deep", nested(600))).rejects.toThrow(/too deep/);
    expect(mermaid.render).not.toHaveBeenCalled();
  });
});

describe("diagramTooLarge", () => {
  it.each([
    ["subgraphs nested to the bound", nested(MAX_DIAGRAM_NESTING), null],
    ["subgraphs nested one past", nested(MAX_DIAGRAM_NESTING + 1), /too deep/],
    ["600 nested subgraphs", nested(600), /too deep/],
    ["many sibling subgraphs", `flowchart TB\n${"subgraph s\n  a --> b\nend\n".repeat(200)}`, null],
    [
      "composite states nested one past",
      `stateDiagram-v2\n${"state S {\n".repeat(MAX_DIAGRAM_NESTING + 1)}  [*] --> A\n${"}\n".repeat(MAX_DIAGRAM_NESTING + 1)}`,
      /too deep/,
    ],
    ["class bodies side by side", `classDiagram\n${"class A {\n  +int x\n}\n".repeat(50)}`, null],
    ["node shapes with braces", `flowchart LR\n${'  A{"Sure?"} --> B{{"Hex"}}\n'.repeat(50)}`, null],
    ["a 1,500-edge graph", edges(1_500), null],
    ["a source at the renderer's limit", `flowchart LR\n%%${"x".repeat(MAX_DIAGRAM_SOURCE - 15)}`, null],
    ["a source past it", `flowchart LR\n%%${"x".repeat(MAX_DIAGRAM_SOURCE - 14)}`, /too large/],
  ])("%s", (_name, source, refused) => {
    if (refused === null) expect(diagramTooLarge(source)).toBeNull();
    else expect(diagramTooLarge(source)).toMatch(refused);
  });
});
