// How much a diagram's layout would have to place, read from the renderer's own
// parse (which builds the diagram's data without laying it out).
import type { Mermaid } from "mermaid";

export interface DiagramShape {
  nodes: number;
  edges: number;
  /** Subgraphs, composite states, namespaces: nodes that hold others. */
  groups: number;
  /** The most groups any one node lies inside. */
  depth: number;
}

/** Groups inside each other; the layout's time grows with the cube of it or worse. */
export const MAX_DIAGRAM_NESTING = 16;
/** Every node the layout places, groups included. */
export const MAX_DIAGRAM_NODES = 500;
/** The renderer's own limit for flowcharts; the others get the same. */
export const MAX_DIAGRAM_EDGES = 500;
export const MAX_DIAGRAM_GROUPS = 100;

interface LayoutNode {
  id: string;
  parentId?: string;
  isGroup?: boolean;
}
interface LayoutGraph {
  nodes: LayoutNode[];
  edges: unknown[];
}

const NO_GRAPH: DiagramShape = { nodes: 0, edges: 0, groups: 0, depth: 0 };

/** The shape of the renderer's layout data; a node named after its own group counts as a root. */
export function shapeOf(graph: LayoutGraph): DiagramShape {
  const parentOf = new Map<string, string | undefined>();
  for (const node of graph.nodes) parentOf.set(node.id, node.parentId);
  const depthOf = new Map<string, number>();
  let depth = 0;
  for (const node of graph.nodes) {
    // Climb to a node of known depth, the top or a cycle, then fill in the way down.
    const chain: string[] = [];
    const onChain = new Set<string>();
    let top = 0; // the depth of the chain's last node
    for (let at: string | undefined = node.id; at !== undefined && !depthOf.has(at);) {
      chain.push(at);
      onChain.add(at);
      const parent = parentOf.get(at);
      if (parent === undefined || onChain.has(parent)) break; // at the top, or a cycle: its member counts as the top
      if (!parentOf.has(parent)) {
        top = 1; // a parent the graph does not list still holds its child
        break;
      }
      const known = depthOf.get(parent);
      if (known !== undefined) {
        top = known + 1;
        break;
      }
      at = parent;
    }
    for (let i = chain.length - 1; i >= 0; i--) depthOf.set(chain[i], top + (chain.length - 1 - i));
    depth = Math.max(depth, depthOf.get(node.id) ?? 0);
  }
  return {
    nodes: graph.nodes.length,
    edges: graph.edges.length,
    groups: graph.nodes.filter((node) => node.isGroup === true).length,
    depth,
  };
}

/** Parses `source` as the renderer does and answers its shape; rejects with the renderer's syntax error. */
export async function measureDiagram(mermaid: Mermaid, source: string): Promise<DiagramShape> {
  // The one public call that hands back the parsed data without laying it out.
  const diagram = await mermaid.mermaidAPI.getDiagramFromText(source);
  const db = diagram.db as { getData?: () => LayoutGraph };
  // Diagrams without layout data (sequence, gantt, pie...) are drawn in one pass, bounded by their length.
  return typeof db.getData === "function" ? shapeOf(db.getData()) : NO_GRAPH;
}

/** Why a diagram of this shape is too large or too deep to draw, or null. */
export function shapeRefusal(shape: DiagramShape): string | null {
  if (shape.depth > MAX_DIAGRAM_NESTING) return `Diagram too deep to draw: more than ${MAX_DIAGRAM_NESTING} nested blocks`;
  if (shape.groups > MAX_DIAGRAM_GROUPS) return `Diagram too large to draw: ${shape.groups} groups, at most ${MAX_DIAGRAM_GROUPS}`;
  if (shape.nodes > MAX_DIAGRAM_NODES) return `Diagram too large to draw: ${shape.nodes} nodes, at most ${MAX_DIAGRAM_NODES}`;
  if (shape.edges > MAX_DIAGRAM_EDGES) return `Diagram too large to draw: ${shape.edges} edges, at most ${MAX_DIAGRAM_EDGES}`;
  return null;
}
