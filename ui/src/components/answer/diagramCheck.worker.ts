// Parses diagrams off the window's thread: the renderer's parse alone can take
// seconds on a hostile source, and here it can be stopped.
import DOMPurify from "dompurify";
import { measureDiagram } from "./diagramShape";
import type { DiagramCheckReply, DiagramCheckRequest } from "./diagramCheckProtocol";

// A worker has no document for the sanitiser to work in; nothing parsed here is
// ever drawn, so labels pass through as they are.
const purifier = DOMPurify as unknown as Record<string, unknown>;
if (!DOMPurify.isSupported) {
  purifier.sanitize = (dirty: unknown) => String(dirty);
  purifier.addHook = () => {};
  purifier.removeHook = () => {};
  purifier.removeHooks = () => {};
  purifier.removeAllHooks = () => {};
}

const scope = self as unknown as {
  postMessage(reply: DiagramCheckReply): void;
  onmessage: ((event: MessageEvent<DiagramCheckRequest>) => void) | null;
};

// Each kind's parser is fetched on its first use: the usual kinds are fetched
// before the worker says it is ready, so a deadline counts parsing, not fetching.
const USUAL_KINDS = [
  "flowchart TB\n  a --> b",
  "sequenceDiagram\n  a ->> b: c",
  "classDiagram\n  class A",
  "stateDiagram-v2\n  [*] --> A",
  "erDiagram\n  A ||--o{ B : has",
];

const loading = import("mermaid").then(async ({ default: mermaid }) => {
  mermaid.initialize({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true });
  for (const source of USUAL_KINDS) await measureDiagram(mermaid, source).catch(() => {});
  return mermaid;
});

void loading.then(
  () => scope.postMessage({ kind: "ready" }),
  (error: unknown) => scope.postMessage({ kind: "failed", error: String(error) }),
);

scope.onmessage = ({ data }) => {
  void loading
    .then((mermaid) => measureDiagram(mermaid, data.source))
    .then(
      (shape) => scope.postMessage({ kind: "shape", id: data.id, shape }),
      (error: unknown) => scope.postMessage({ kind: "error", id: data.id, error: error instanceof Error ? error.message : String(error) }),
    );
};
