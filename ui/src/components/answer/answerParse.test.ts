import { describe, expect, it } from "vitest";
import type { Token } from "markdown-it";
import { answerTokens, MAX_NESTING, NODE_BOUND, parseAnswer } from "./answerParse";

// The parser itself says what it keeps: a text it reads whole holds every word
// of the source in its tokens.
function wordsKept(text: string, word: string): boolean {
  const has = (tokens: Token[]): boolean => tokens.some((t) => t.content.includes(word) || (t.children ? has(t.children) : false));
  return has(answerTokens(text));
}

// Nodes the parser builds (elements and texts): a padded table's every cell is one.
const built = (text: string) => {
  const count = (tokens: Token[]): number =>
    tokens.reduce((n, t) => n + (t.nesting !== -1 && t.type !== "inline" ? 1 : 0) + (t.children ? count(t.children) : 0), 0);
  return count(answerTokens(text));
};

const quote = (depth: number) => `${"> ".repeat(depth)}deepest`;
const list = (depth: number) =>
  Array.from({ length: depth }, (_, i) => `${"  ".repeat(i)}- item${i === depth - 1 ? " deepest" : ""}`).join("\n");
const mixed = (depth: number) => `${"> - ".repeat(depth)}deepest`;

describe("the parser's nesting limit", () => {
  // At the limit itself the view errs to the text: the parser keeps that one level still.
  it.each([
    ["a quote of 5 levels", quote(5), "tree"],
    ["a quote just inside the limit", quote(MAX_NESTING - 2), "tree"],
    ["a quote at the limit", quote(MAX_NESTING - 1), "flat"],
    ["a quote past it", quote(MAX_NESTING), "flat"],
    ["a quote 20,000 deep", quote(20_000), "flat"],
    ["lists 8 deep", list(8), "tree"],
    ["lists 15 deep", list(15), "tree"],
    ["lists 16 deep", list(16), "flat"],
    ["lists 40 deep", list(40), "flat"],
    ["quoted lists 10 deep", mixed(10), "tree"],
    ["quoted lists 11 deep", mixed(11), "flat"],
    // Lines a reader of fences might take for one, before a deep quote.
    ["a backtick fence whose info holds a backtick", `\`\`\` \`\n${quote(20_000)}`, "flat"],
    ["a fence indented past a quote's content", `>     \`\`\`\n${quote(20_000)}`, "flat"],
    ["a fence indented past a list item's content", `- a\n\n      \`\`\`\n\n${quote(20_000)}`, "flat"],
  ])("%s: %s, never drawn when the parser drops part of it", (_name, text, kind) => {
    const outcome = parseAnswer(text);
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === "tree") expect(wordsKept(text, "deepest")).toBe(true);
    else expect(outcome.why).toBe("nesting");
    // What lies past the limit is what the parser drops.
    if (kind === "flat" && !text.startsWith(quote(MAX_NESTING - 1))) expect(wordsKept(text, "deepest")).toBe(false);
  });
});

describe("the node bound", () => {
  const table = (columns: number, rows: number, cells = 1) =>
    `|${" h |".repeat(columns)}\n|${"---|".repeat(columns)}\n${`|${" x |".repeat(cells)}\n`.repeat(rows)}`;

  it.each([
    ["300 columns, 2,000 one-cell rows (padded to 600,000 cells)", table(300, 2000), "flat"],
    ["300 columns, 5 one-cell rows", table(300, 5), "tree"],
    ["40 columns, 200 full rows", table(40, 200, 40), "flat"],
    ["6 columns, 100 full rows", table(6, 100, 6), "tree"],
    ["5,000 words in a list of 1,000 items", "- one two three four five\n".repeat(1000), "tree"],
    ["8,000 inline code spans", "`a` ".repeat(8000), "flat"],
  ])("%s", (_name, text, kind) => {
    // Far from the bound either way, by the parser's own count of elements.
    const nodes = built(text);
    expect(kind === "flat" ? nodes > NODE_BOUND : nodes < NODE_BOUND / 2).toBe(true);
    const outcome = parseAnswer(text);
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === "flat") expect(outcome.why).toBe("size");
  });
});

// The tree without its fingerprints.
const unprinted = (value: unknown): unknown => JSON.parse(JSON.stringify(value, (key, v: unknown) => (key === "h" ? undefined : v)));

describe("the tree", () => {
  it("keeps raw HTML as text and every address through the answer's rule", () => {
    expect(
      unprinted(
        parseAnswer(
          '<b>x</b> [a](javascript:alert(1)) ![i](data:image/png;base64,AA) <input class="task-list-item-checkbox" disabled="" type="checkbox">',
        ),
      ),
    ).toEqual({
      kind: "tree",
      size: 7,
      nodes: [
        {
          k: "el",
          tag: "p",
          c: [
            "<b>x</b> ",
            { k: "a", href: "", c: ["a"] },
            " ",
            { k: "img", src: "", alt: "i" },
            ' <input class="task-list-item-checkbox" disabled="" type="checkbox">',
          ],
        },
      ],
    });
  });

  it("draws task lists, footnotes and fences as the view needs them", () => {
    const outcome = parseAnswer("- [x] done\n- [ ] open\n\nClaim[^1].\n\n```c++ {x}\nint a;\n```\n\n[^1]: Source.\n");
    expect(outcome.kind).toBe("tree");
    const nodes = outcome.kind === "tree" ? (unprinted(outcome.nodes) as typeof outcome.nodes) : [];
    expect(nodes[0]).toEqual({
      k: "el",
      tag: "ul",
      className: "contains-task-list",
      c: [
        { k: "el", tag: "li", className: "task-list-item", c: [{ k: "check", checked: true }, " done"] },
        { k: "el", tag: "li", className: "task-list-item", c: [{ k: "check", checked: false }, " open"] },
      ],
    });
    expect(nodes[1]).toEqual({
      k: "el",
      tag: "p",
      c: ["Claim", { k: "el", tag: "sup", className: "footnote-ref", c: [{ k: "a", href: "#fn1", id: "fnref1", c: ["[1]"] }] }, "."],
    });
    expect(nodes[2]).toEqual({ k: "fence", language: "c", text: "int a;\n" });
    expect(nodes.slice(3)).toMatchObject([
      { k: "el", tag: "hr", className: "footnotes-sep" },
      { k: "el", tag: "section", c: [{ k: "el", tag: "ol", c: [{ k: "el", tag: "li", id: "fn1" }] }] },
    ]);
  });
});

describe("the fingerprint of a drawn element", () => {
  const top = (text: string) => {
    const outcome = parseAnswer(text);
    if (outcome.kind !== "tree") throw new Error("not drawn");
    return (outcome.nodes[0] as { h?: number }).h;
  };

  it.each([
    ["a word deep inside", "> - a **bold** word", "> - a **bolder** word"],
    ["a link's address", "- [go](https://a.example)", "- [go](https://b.example)"],
    ["a check box", "- [ ] task", "- [x] task"],
    ["a column's alignment", "| a |\n|---|\n| 1 |", "| a |\n|:-:|\n| 1 |"],
    ["a list's start", "3. three", "4. three"],
    ["a fence's language", "> ```js\n> x\n> ```", "> ```py\n> x\n> ```"],
    ["where a text is cut", "> **ab** c", "> **a** bc"],
  ])("changes with %s, so the element is drawn again", (_name, before, after) => {
    expect(top(before)).toBeTypeOf("number");
    expect(top(before)).not.toBe(top(after));
  });

  it("stays the same for the same text", () => {
    const text = "> - a [link](https://a.example) and `code`\n>\n> | a |\n> |---|\n> | 1 |";
    expect(top(text)).toBe(top(text));
  });
});
