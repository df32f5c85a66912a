import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { MarkdownAnswer } from "./MarkdownAnswer";
import { parseAnswersInProcess } from "@/testing/answerParsing";

// The page parses answers in a worker; this document has none.
parseAnswersInProcess();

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

const wideTable = `|${" h |".repeat(300)}\n|${"---|".repeat(300)}\n${"| x |\n".repeat(2000)}`;

describe("MarkdownAnswer with blocks past what the view draws", () => {
  it.each([false, true])("shows a 20,000-level quote as its text and keeps the rest as Markdown (full form %s)", (full) => {
    const { container } = render(
      <MarkdownAnswer full={full} content={`Intro with **bold**.\n\n${deepQuote}\n\nAfter the quote, a [link](https://example.com).`} />,
    );
    expect(container.querySelector("blockquote")).toBeNull();
    expect(screen.getByTestId("flattened-answer").textContent).toBe(deepQuote);
    expect(container.querySelector("strong")?.textContent).toBe("bold");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("https://example.com");
  });

  it.each([
    ["a table padded to 600,000 cells", wideTable, true],
    ["a quote after a backtick line whose info holds a backtick", `\`\`\` \`\n${deepQuote}`, true],
    // A list item may go on after a blank line: nothing before it is cut off.
    ["a quote after a fence indented past a list item's content", `- a\n\n      \`\`\`\n\n${deepQuote}`, false],
  ])("shows %s as its text, as it came (the rest drawn: %s)", (_name, block, restDrawn) => {
    const content = `# Before\n\n${block}\n\nAfter, **bold**.`;
    const { container } = render(<MarkdownAnswer full content={content} />);
    const flat = screen.getByTestId("flattened-answer").textContent;
    expect(container.querySelector("table, blockquote")).toBeNull();
    if (restDrawn) {
      expect(flat).toBe(block.trimEnd());
      expect(container.querySelector("h1")?.textContent).toBe("Before");
      expect(container.querySelector("strong")?.textContent).toBe("bold");
    } else {
      expect(flat).toBe(content);
    }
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
