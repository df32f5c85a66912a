import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { MarkdownAnswer } from "./MarkdownAnswer";

// The real renderer module, so the diagram's bound is the one the window uses.
// Its parser is the real one; only the drawing is a stand-in.
const mermaid = vi.hoisted(() => ({ render: vi.fn(async () => ({ svg: "<svg><text>drawn</text></svg>" })) }));
vi.mock("mermaid", async (original) => {
  const real = (await original<{ default: typeof import("mermaid").default }>()).default;
  return { default: { ...real, ...mermaid } };
});
vi.mock("@/shell/opener", () => ({ openExternalUrl: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const deepQuote = `${"> ".repeat(20_000)}deepest`;
const deepDiagram = `\`\`\`mermaid\nflowchart TB\n${Array.from({ length: 600 }, (_, i) => `subgraph s${i}\n`).join("")}  a --> b\n${"end\n".repeat(600)}\`\`\``;

describe("MarkdownAnswer with nesting past what a reader follows", () => {
  it.each([false, true])("shows a 20,000-level quote as its text and keeps the rest as Markdown (full form %s)", (full) => {
    const { container } = render(
      <MarkdownAnswer full={full} content={`Intro with **bold**.\n\n${deepQuote}\n\nAfter the quote, a [link](https://example.com).`} />,
    );
    expect(container.querySelector("blockquote")).toBeNull();
    expect(screen.getByTestId("flattened-answer").textContent).toBe(deepQuote);
    expect(container.querySelector("strong")?.textContent).toBe("bold");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("https://example.com");
  });

  it("still draws nesting at a readable depth", () => {
    const { container } = render(<MarkdownAnswer content={`${"> ".repeat(5)}word`} />);
    expect(container.querySelectorAll("blockquote")).toHaveLength(5);
    expect(screen.queryByTestId("flattened-answer")).toBeNull();
  });

  it("shows the error block with the code for a diagram of 600 nested subgraphs, never drawing it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<MarkdownAnswer full content={`Here:\n\n${deepDiagram}\n\nDone.`} />);
    expect(await screen.findByText(/^Syntax Error: Failed to render diagram\./)).toBeTruthy();
    expect(screen.getByText("Show raw code").closest("details")?.querySelector("pre")?.textContent).toMatch(/^flowchart TB\nsubgraph s0\n/);
    expect(screen.getByText("Done.")).toBeTruthy();
    expect(mermaid.render).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith(
      "Mermaid rendering failed:",
      expect.objectContaining({ message: expect.stringMatching(/too deep/) }),
    );
  });
});
