import { beforeAll, describe, expect, it } from "vitest";
import mermaid from "mermaid";
import {
  MAX_DIAGRAM_EDGES,
  MAX_DIAGRAM_GROUPS,
  MAX_DIAGRAM_NESTING,
  MAX_DIAGRAM_NODES,
  measureDiagram,
  shapeRefusal,
} from "./diagramShape";

// The renderer's own parser is the oracle: these sources go through it as they would before a drawing.
const nested = (depth: number, sep = "\n") =>
  `flowchart TB\n${Array.from({ length: depth }, (_, i) => `subgraph s${i}${sep}`).join("")}  a --> b${sep}${`end${sep}`.repeat(depth)}`;
const states = (depth: number) =>
  `stateDiagram-v2\n${Array.from({ length: depth }, (_, i) => `state S${i} {\n`).join("")}  [*] --> A\n${"}\n".repeat(depth)}`;
const siblings = (count: number) =>
  `flowchart TB\n${Array.from({ length: count }, (_, i) => `subgraph s${i}\n  a${i} --> b${i}\nend\n`).join("")}`;
const lone = (count: number) => `flowchart LR\n${Array.from({ length: count }, (_, i) => `  n${i}\n`).join("")}`;
const edges = (count: number) =>
  `flowchart LR\n${Array.from({ length: count }, (_, i) => `  n${i % 300} --> n${(i * 7 + 1) % 300}\n`).join("")}`;

beforeAll(() => mermaid.initialize({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true }));

const refusal = async (source: string) => shapeRefusal(await measureDiagram(mermaid, source));

describe("a diagram's shape from the renderer's parse", () => {
  it.each([
    ["subgraphs nested to the bound", nested(MAX_DIAGRAM_NESTING), null],
    ["subgraphs nested one past", nested(MAX_DIAGRAM_NESTING + 1), /too deep/],
    ["subgraphs nested one past, on one line", nested(MAX_DIAGRAM_NESTING + 1, ";"), /too deep/],
    ["600 nested subgraphs, one a line", nested(600), /too deep/],
    ["600 nested subgraphs on one line", nested(600, ";"), /too deep/],
    ["composite states nested to the bound", states(MAX_DIAGRAM_NESTING), null],
    ["composite states nested one past", states(MAX_DIAGRAM_NESTING + 1), /too deep/],
    ["a state named after the one it is in", "stateDiagram-v2\nstate S {\n  state S {\n    [*] --> A\n  }\n}", null],
    ["sibling subgraphs to the bound", siblings(MAX_DIAGRAM_GROUPS), null],
    ["sibling subgraphs one past", siblings(MAX_DIAGRAM_GROUPS + 1), /groups/],
    ["nodes to the bound", lone(MAX_DIAGRAM_NODES), null],
    ["nodes one past", lone(MAX_DIAGRAM_NODES + 1), /nodes/],
    ["edges to the bound", edges(MAX_DIAGRAM_EDGES), null],
    ["class bodies and a namespace", `classDiagram\nnamespace Shop {\n${"class A {\n  +int x\n}\n".repeat(5)}}\nA --> B`, null],
    ["node shapes with braces", `flowchart LR\n${'  A{"Sure?"} --> B{{"Hex"}}\n'.repeat(50)}`, null],
    [
      "an ordinary nested flowchart",
      "flowchart TB\nsubgraph Cloud\n  subgraph VPC\n    web --> db\n  end\n  cdn --> web\nend\nuser --> cdn",
      null,
    ],
    ["a sequence diagram", "sequenceDiagram\n  Alice->>Bob: Hi\n  loop Every minute\n    Bob-->>Alice: Still here\n  end", null],
  ])("%s", async (_name, source, refused) => {
    if (refused === null) expect(await refusal(source)).toBeNull();
    else expect(await refusal(source)).toMatch(refused);
  });

  it("counts what the layout would place", async () => {
    const source = "flowchart TB\nsubgraph outer\n  subgraph inner\n    a --> b\n  end\n  c\nend\nb --> c";
    expect(await measureDiagram(mermaid, source)).toEqual({ nodes: 5, edges: 2, groups: 2, depth: 2 });
  });

  it("rejects with the renderer's own syntax error", async () => {
    await expect(measureDiagram(mermaid, "flowchart TB\n  a -->")).rejects.toThrow(/Parse error/);
  });
});
