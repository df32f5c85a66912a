import { describe, expect, it, vi } from "vitest";
import { renderDiagram } from "./mermaidRenderer";

const mermaid = vi.hoisted(() => ({ initialize: vi.fn(), render: vi.fn(async (id: string) => ({ svg: `<svg id="${id}"></svg>` })) }));
vi.mock("mermaid", () => ({ default: mermaid }));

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
});
