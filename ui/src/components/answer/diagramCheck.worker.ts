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

const loading = import("mermaid").then(({ default: mermaid }) => {
  mermaid.initialize({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true });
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
