// Hands each diagram to the parsing worker, one at a time, and gives up on a
// parse that passes its deadline by ending the worker.
import type { DiagramCheckReply, DiagramCheckRequest } from "./diagramCheckProtocol";
import type { Mermaid } from "mermaid";
import { measureDiagram, type DiagramShape } from "./diagramShape";

/**
 * How long the renderer's parse of one source may take off the window's thread.
 * Drawing parses it again on the window's thread, so this also bounds that hold.
 */
export const DIAGRAM_PARSE_DEADLINE_MS = 1000;

interface Checker {
  worker: Worker;
  ready: Promise<void>;
  waiting: Map<number, (reply: DiagramCheckReply) => void>;
}

let checker: Checker | null = null;
let lastId = 0;
// Each parse has the worker to itself, so its deadline counts its own time only.
let queue: Promise<unknown> = Promise.resolve();

function startChecker(): Checker {
  const worker = new Worker(new URL("./diagramCheck.worker.ts", import.meta.url), { type: "module" });
  const waiting = new Map<number, (reply: DiagramCheckReply) => void>();
  const ready = new Promise<void>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<DiagramCheckReply>) => {
      if (data.kind === "ready") resolve();
      else if (data.kind === "failed") reject(new Error(`Diagram parser failed to load: ${data.error}`));
      else waiting.get(data.id)?.(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      reject(new Error(`Diagram parser failed: ${event.message}`));
      for (const answer of waiting.values()) answer({ kind: "failed", error: event.message });
    };
  });
  return { worker, ready, waiting };
}

function stopChecker(stopped: Checker) {
  stopped.worker.terminate();
  if (checker === stopped) checker = null;
}

async function checkAlone(source: string, signal?: AbortSignal): Promise<DiagramShape> {
  signal?.throwIfAborted(); // given up while it waited its turn
  const current = (checker ??= startChecker());
  try {
    await current.ready;
  } catch (error) {
    stopChecker(current); // the next diagram tries a fresh one
    throw error;
  }
  const id = ++lastId;
  const reply = await new Promise<DiagramCheckReply | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), DIAGRAM_PARSE_DEADLINE_MS);
    current.waiting.set(id, (answer) => {
      clearTimeout(timer);
      resolve(answer);
    });
    current.worker.postMessage({ id, source } satisfies DiagramCheckRequest);
  });
  current.waiting.delete(id);
  if (reply === null) {
    stopChecker(current);
    throw new Error(`Diagram too costly to draw: its parse took more than ${DIAGRAM_PARSE_DEADLINE_MS} ms`);
  }
  if (reply.kind === "shape") return reply.shape;
  if (reply.kind === "failed") stopChecker(current);
  throw new Error(reply.kind === "error" || reply.kind === "failed" ? reply.error : "Diagram parser failed");
}

/**
 * The shape of `source` as the renderer parses it; rejects with its syntax error
 * or past the deadline. A document without workers (a test's) parses with
 * `renderer` on its own thread, without a deadline.
 */
export function checkDiagram(source: string, renderer: () => Promise<Mermaid>, signal?: AbortSignal): Promise<DiagramShape> {
  if (typeof Worker === "undefined") return renderer().then((mermaid) => measureDiagram(mermaid, source));
  const turn = queue.then(() => checkAlone(source, signal));
  queue = turn.catch(() => {});
  return turn;
}
