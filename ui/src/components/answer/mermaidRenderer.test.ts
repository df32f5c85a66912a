import { afterEach, describe, expect, it, vi } from "vitest";
import type { Mermaid } from "mermaid";
import { DIAGRAM_PARSE_DEADLINE_MS } from "./diagramChecker";
import { measureDiagram } from "./diagramShape";
import { diagramTooLong, MAX_DIAGRAM_SOURCE, renderDiagram } from "./mermaidRenderer";

const mermaid = vi.hoisted(() => ({ initialize: vi.fn(), render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"></svg>` })) }));
vi.mock("mermaid", () => ({ default: mermaid }));

// The parsing worker, run on this thread with the renderer's real parser; a
// source starting "slow" is never answered, as a parse that does not end.
const parser = vi.hoisted(() => ({ real: null as Mermaid | null }));
const workers: FakeWorker[] = [];
class FakeWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  terminate = vi.fn();
  received: string[] = [];
  constructor() {
    workers.push(this);
    queueMicrotask(() => this.onmessage?.({ data: { kind: "ready" } }));
  }
  postMessage({ id, source }: { id: number; source: string }) {
    this.received.push(source);
    if (source.startsWith("slow")) return;
    const real = parser.real!;
    void measureDiagram(real, source).then(
      (shape) => this.onmessage?.({ data: { kind: "shape", id, shape } }),
      (error: Error) => this.onmessage?.({ data: { kind: "error", id, error: error.message } }),
    );
  }
}
vi.stubGlobal("Worker", FakeWorker);

const nested = (depth: number, sep: string) =>
  `flowchart TB\n${Array.from({ length: depth }, (_, i) => `subgraph s${i}${sep}`).join("")}  a --> b${sep}${`end${sep}`.repeat(depth)}`;

parser.real = (await vi.importActual<{ default: Mermaid }>("mermaid")).default;
parser.real.initialize({ startOnLoad: false, securityLevel: "strict", suppressErrorRendering: true });

afterEach(() => {
  vi.useRealTimers();
  mermaid.render.mockClear();
});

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

  it.each([
    ["one a line", "\n"],
    ["on one line", ";"],
  ])("refuses 600 nested subgraphs written %s without handing them to the renderer", async (_name, sep) => {
    await expect(renderDiagram("mermaid-deep", nested(600, sep))).rejects.toThrow(/too deep/);
    expect(mermaid.render).not.toHaveBeenCalled();
  });

  it("answers a syntax error from the parse without drawing", async () => {
    await expect(renderDiagram("mermaid-bad", "flowchart TB\n  a -->")).rejects.toThrow(/Parse error/);
    expect(mermaid.render).not.toHaveBeenCalled();
  });

  it("gives up on a parse past its deadline, ends its worker, and checks the next diagram in a fresh one", async () => {
    vi.useFakeTimers();
    const before = workers.length;
    const slow = renderDiagram("mermaid-slow", "slow\nflowchart LR\n  A --> B");
    const next = renderDiagram("mermaid-next", "flowchart LR\n  A --> B");
    const slowSettled = expect(slow).rejects.toThrow(/too costly/);
    await vi.advanceTimersByTimeAsync(DIAGRAM_PARSE_DEADLINE_MS - 1);
    expect(mermaid.render).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await slowSettled;
    const stuck = workers.find((worker) => worker.received.some((source) => source.startsWith("slow")))!;
    expect(stuck.terminate).toHaveBeenCalled();
    vi.useRealTimers();
    await expect(next).resolves.toBe('<svg id="mermaid-next"></svg>');
    expect(workers.length).toBe(before + 1);
    expect(workers.at(-1)!.received).toEqual(["flowchart LR\n  A --> B"]);
    expect(mermaid.render.mock.calls.map(([id]) => id)).toEqual(["mermaid-next"]);
  });
});

describe("diagramTooLong", () => {
  it.each([
    ["a source at the renderer's limit", `flowchart LR\n%%${"x".repeat(MAX_DIAGRAM_SOURCE - 15)}`, null],
    ["a source past it", `flowchart LR\n%%${"x".repeat(MAX_DIAGRAM_SOURCE - 14)}`, /too large/],
  ])("%s", (_name, source, refused) => {
    if (refused === null) expect(diagramTooLong(source)).toBeNull();
    else expect(diagramTooLong(source)).toMatch(refused);
  });
});
