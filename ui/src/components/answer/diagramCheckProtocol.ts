import type { DiagramShape } from "./diagramShape";

export interface DiagramCheckRequest {
  id: number;
  source: string;
}

export type DiagramCheckReply =
  | { kind: "ready" }
  | { kind: "failed"; error: string }
  | { kind: "shape"; id: number; shape: DiagramShape }
  | { kind: "error"; id: number; error: string };
