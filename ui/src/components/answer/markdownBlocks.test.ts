import { describe, expect, it } from "vitest";
import { MarkdownBlockSplitter, splitMarkdownBlocks } from "./markdownBlocks";
import { parseAnswer } from "./answerParse";

// The parser's own tree is the oracle: a cut may never change what it reads.
const tree = (text: string) => {
  const outcome = parseAnswer(text);
  if (outcome.kind !== "tree") throw new Error(`not drawn: ${outcome.why}`);
  return outcome.nodes;
};

// Each text must render the same cut into blocks as it does whole.
const texts: [string, string, number][] = [
  ["paragraphs and a heading", "# Title\n\nFirst para\nstill first.\n\nSecond para.\n", 3],
  ["a loose list stays one list", "- one\n\n- two\n\n  continued\n\n1. a\n\n2. b\n\nAfter.\n", 2],
  ["a fence with blank lines inside", "Intro\n\n```python\ndef f():\n\n    return 1\n```\n\nOutro\n", 3],
  ["a tilde fence closed only by tildes", "~~~\n```\n\nstill code\n~~~\n\nText\n", 2],
  ["indented code after a paragraph", "Para\n\n    code\n\n    more code\n\nEnd\n", 2],
  ["a table and a diagram", "| a | b |\n|---|---|\n| 1 | 2 |\n\n```mermaid\nflowchart LR\n\n  A --> B\n```\n", 2],
  ["footnotes keep the text whole", "Claim[^1].\n\nMore.\n\n[^1]: Source.\n", 1],
  ["link references keep the text whole", "See [docs][d].\n\nMore.\n\n[d]: https://example.com\n", 1],
  ["quotes", "> one\n\n> two\n\nText\n", 3],
  ["an unfinished line after a blank line is its own block", "Para.\n\nStill arri", 2],
  ["an unfinished list item or indented line stays with its block", "- one\n\n- tw\n\n  mo", 1],
  ["a backtick line whose info holds a backtick is no fence", "``` `\n\nPara\n\n    ```\nMore\n", 2],
];

describe("splitMarkdownBlocks", () => {
  it.each(texts)("%s", (_name, text, count) => {
    const blocks = splitMarkdownBlocks(text);
    expect(blocks.join("")).toBe(text);
    expect(blocks).toHaveLength(count);
    expect(blocks.flatMap(tree)).toEqual(tree(text));
  });

  it.each([
    ["checked", false],
    ["vouched for", true],
  ])("fed piece by piece (growth %s) ends with the blocks of the whole text and keeps earlier blocks", (_name, vouched) => {
    const text = texts
      .map(([, t]) => t)
      .filter((t) => !t.includes("]:"))
      .join("\n");
    const splitter = new MarkdownBlockSplitter();
    let previous: string[] = [];
    for (let i = 1; i <= text.length; i += 7) {
      const blocks = splitter.split(text.slice(0, i), vouched);
      // A cut, once made, never moves while the text only grows.
      expect(blocks.slice(0, previous.length - 1)).toEqual(previous.slice(0, -1));
      previous = blocks;
    }
    expect(splitter.split(text)).toEqual(splitMarkdownBlocks(text));
  });

  it("starts over when the text is replaced rather than extended", () => {
    const splitter = new MarkdownBlockSplitter();
    splitter.split("One\n\nTwo\n\nThree\n");
    expect(splitter.split("Other\n\nText\n")).toEqual(["Other\n\n", "Text\n"]);
    splitter.split("[a]: https://x.example\n");
    expect(splitter.split("Fresh\n\nStart\n")).toEqual(["Fresh\n\n", "Start\n"]);
    // A text vouched for as grown that is shorter, or does not join the last one.
    splitter.split("One\n\nTwo\n\nThree\n", true);
    expect(splitter.split("Other\n\nText\n", true)).toEqual(["Other\n\n", "Text\n"]);
    expect(splitter.split("Else\n\nText\n\nMore\n", true)).toEqual(["Else\n\n", "Text\n\n", "More\n"]);
  });
});
