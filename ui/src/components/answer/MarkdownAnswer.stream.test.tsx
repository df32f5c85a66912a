import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { MarkdownAnswer } from "./MarkdownAnswer";
import { parseAnswer, type ParseOutcome } from "./answerParse";
import { setAnswerParser, type AnswerParser } from "./answerParser";
import { NODES_PER_FRAME } from "./drawQueue";
import { parseAnswersInProcess } from "@/testing/answerParsing";

// The page parses answers in a worker; this document has none.
parseAnswersInProcess();

// Every parse of a block, by the block's text.
const parsed = vi.hoisted(() => [] as string[]);
vi.mock("./answerParse", async (original) => {
  const actual = await original<typeof import("./answerParse")>();
  return {
    ...actual,
    parseAnswer: (text: string) => {
      parsed.push(text);
      return actual.parseAnswer(text);
    },
  };
});
// Every source handed to the renderer, in order.
const drawnSources = vi.hoisted(() => [] as string[]);
vi.mock("./mermaidRenderer", () => ({
  renderDiagram: (_id: string, source: string) => {
    drawnSources.push(source);
    return Promise.resolve("<svg></svg>");
  },
  freshDiagramId: () => "mermaid-test",
}));

afterEach(cleanup);

it("a new piece parses only the open block; finished blocks never render again, nor at the stream's end", () => {
  const answer = [
    "## Guide\n\n",
    "First paragraph with **bold** text.\n\n",
    "- one\n- two\n\n",
    "| Tool | XP |\n|---|---|\n| Scanner | 5 |\n\n",
    "```python\nx = 1\n```\n\n",
    "```mermaid\nflowchart LR\n  A --> B\n```\n\n",
    "Last words, still arriving",
  ].join("");
  const view = render(<MarkdownAnswer full isStreaming content="" />);
  for (let at = 1; at <= answer.length; at += 3) {
    view.rerender(<MarkdownAnswer full isStreaming content={answer.slice(0, at)} />);
  }
  view.rerender(<MarkdownAnswer full isStreaming content={answer} />);
  parsed.length = 0;
  view.rerender(<MarkdownAnswer full isStreaming content={answer + " and more"} />);
  expect(parsed).toEqual(["Last words, still arriving and more"]);

  parsed.length = 0;
  view.rerender(<MarkdownAnswer full content={answer + " and more"} />);
  expect(parsed).toEqual([]);
  expect(view.container.querySelectorAll("h2, ul, table, [data-testid=mermaid-chart]")).toHaveLength(4);
});

it("a block is parsed once more when it is finished, then never while the stream goes on", () => {
  const blocks = ["Alpha paragraph.\n\n", "Beta paragraph.\n\n", "Gamma paragraph.\n\n", "Delta"];
  const view = render(<MarkdownAnswer isStreaming content="" />);
  parsed.length = 0;
  let text = "";
  for (const block of blocks) {
    for (const char of block) {
      text += char;
      view.rerender(<MarkdownAnswer isStreaming content={text} />);
    }
  }
  // A block's final text is parsed at most once over the whole stream.
  for (const block of blocks.slice(0, -1)) expect(parsed.filter((text) => text === block)).toHaveLength(1);
  // Each update parsed one block: the one still open.
  expect(parsed).toHaveLength(text.length);
});

describe("with a parser that answers later, as the worker does", () => {
  // Each asked text waits until the test answers it, with the real parse.
  function deferredParser() {
    const waiting = new Map<string, (outcome: ParseOutcome | null) => void>();
    const parser: AnswerParser = {
      peek: () => undefined,
      parse: (text) => new Promise((resolve) => waiting.set(text, resolve)),
      cancel: () => {},
    };
    const answer = (text: string) =>
      act(async () => {
        waiting.get(text)!(parseAnswer(text));
        // Outcomes are drawn in a coming frame.
        await new Promise((resolve) => setTimeout(resolve, 50));
      });
    return { parser, answer, asked: () => [...waiting.keys()] };
  }

  afterEach(parseAnswersInProcess);

  it("shows the text until its parse arrives, keeps the block's earlier drawing while it grows, never an older one after a newer", async () => {
    const { parser, answer, asked } = deferredParser();
    setAnswerParser(parser);
    const view = render(<MarkdownAnswer isStreaming content="**Bold** start" />);
    expect(view.container.querySelector("[data-answer-pending]")?.textContent).toBe("**Bold** start");
    await answer("**Bold** start");
    expect(view.container.querySelector("strong")?.textContent).toBe("Bold");

    view.rerender(<MarkdownAnswer isStreaming content="**Bold** start and *more*" />);
    view.rerender(<MarkdownAnswer isStreaming content="**Bold** start and *more* still" />);
    // The earlier drawing stays while the grown text waits.
    expect(view.container.querySelector("[data-answer-pending]")).toBeNull();
    expect(view.container.querySelector("strong")?.textContent).toBe("Bold");
    await answer("**Bold** start and *more* still");
    expect(view.container.querySelector("em")?.textContent).toBe("more");
    expect(view.container.textContent).toBe("Bold start and more still");
    // The middle text's parse, arriving last, is older than what is shown.
    await answer("**Bold** start and *more*");
    expect(view.container.textContent).toBe("Bold start and more still");
    expect(asked()).toHaveLength(3);
  });

  it("draws a diagram from its block's last text, not from the earlier text still shown as the stream ends", async () => {
    const { parser, answer, asked } = deferredParser();
    setAnswerParser(parser);
    const cut = "```mermaid\nflowchart TB\n  a --> b\n  b -";
    const whole = "```mermaid\nflowchart TB\n  a --> b\n  b --> c\n```";
    const view = render(<MarkdownAnswer full isStreaming content={cut} />);
    await answer(cut);
    expect(view.container.querySelector("[data-testid=mermaid-chart]")).not.toBeNull();
    drawnSources.length = 0;
    // The stream ends while the block's last text is still being parsed.
    view.rerender(<MarkdownAnswer full content={whole} />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(drawnSources).toEqual([]);
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
    await answer(asked().at(-1)!);
    await waitFor(() => expect(drawnSources).toEqual(["flowchart TB\n  a --> b\n  b --> c"]));
  });

  it("never shows a replaced text's drawing for another text", async () => {
    const { parser, answer } = deferredParser();
    setAnswerParser(parser);
    const view = render(<MarkdownAnswer content="# First answer" />);
    await answer("# First answer");
    view.rerender(<MarkdownAnswer content="Another answer altogether" />);
    expect(view.container.querySelector("h1")).toBeNull();
    expect(view.container.querySelector("[data-answer-pending]")?.textContent).toBe("Another answer altogether");
  });
});

it("draws a long answer whose outcomes are all at hand over several frames, then whole", async () => {
  // Forty blocks of about a hundred nodes each: more than a frame's worth.
  const block = (n: number) => `${Array.from({ length: 30 }, (_, i) => `- item ${n}.${i} **b**`).join("\n")}\n\nPara ${n}.\n\n`;
  const answer = Array.from({ length: 40 }, (_, n) => block(n)).join("");
  const view = render(<MarkdownAnswer content={answer} />);
  expect(view.container.querySelectorAll("[data-answer-pending]").length).toBeGreaterThan(0);
  expect(view.container.querySelectorAll("ul").length).toBeGreaterThan(0);
  await waitFor(() => expect(view.container.querySelectorAll("[data-answer-pending]")).toHaveLength(0));
  expect(view.container.querySelectorAll("ul")).toHaveLength(40);
});

it("draws one block larger than a frame's worth a frame's worth at a time, in reading order, then whole", async () => {
  const frames: FrameRequestCallback[] = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
  try {
    // One loose list of 1,280 items with a nested one each: about 7,700 nodes in one block.
    const answer = "- a\n  - nested\n\n".repeat(1280);
    const view = render(<MarkdownAnswer content={answer} />);
    // The page's nodes, elements and texts: one for each of the tree's, and the answer's two wrappers.
    const nodesDrawn = () => {
      const walker = document.createTreeWalker(view.container, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      let count = 0;
      while (walker.nextNode()) count++;
      return count;
    };
    const perFrame: number[] = [];
    await waitFor(() => expect(frames.length).toBeGreaterThan(0));
    while (frames.length > 0) {
      const before = nodesDrawn();
      await act(async () => {
        for (const run of frames.splice(0)) run(performance.now());
      });
      perFrame.push(nodesDrawn() - before);
    }
    // Each frame adds at most a frame's worth, and the block takes several.
    const drawing = perFrame.filter((n) => n > 0);
    expect(drawing.length).toBeGreaterThan(4);
    expect(Math.max(...drawing)).toBeLessThanOrEqual(NODES_PER_FRAME);
    expect(nodesDrawn()).toBe(2 + (parseAnswer(answer) as { size: number }).size);
    const items = [...view.container.querySelectorAll(".zelt-answer-block > ul > li")];
    expect(items).toHaveLength(1280);
    expect(items.every((li) => li.querySelector("ul > li")?.textContent === "nested")).toBe(true);
  } finally {
    vi.unstubAllGlobals();
  }
});
