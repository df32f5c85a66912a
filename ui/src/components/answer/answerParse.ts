// An answer block's Markdown, read into a small tree the view draws. The parser
// is markdown-it, whose cost grows with the text (no backtracking over
// unmatched emphasis or heading underlines) and which stops nesting at its own
// limit. What it would drop at that limit, or a tree too large to draw (a table
// pads every row to its header's width), is not drawn: the block is then shown
// as its plain text. The tree is plain data, so it crosses from a worker.
import MarkdownIt, { type MarkdownIt as Parser, type Token } from "markdown-it";
import footnote from "markdown-it-footnote";
import taskLists from "markdown-it-task-lists";
import { answerUrlTransform } from "./answerUrl";

/** The parser's own nesting limit; past it the parser drops the rest of the block. */
export const MAX_NESTING = 32;
/** Nodes of one block's tree (elements and texts) the view draws at most. */
export const NODE_BOUND = 10_000;

export type BlockTag =
  | "p"
  | "h1"
  | "h2"
  | "h3"
  | "h4"
  | "h5"
  | "h6"
  | "blockquote"
  | "ul"
  | "ol"
  | "li"
  | "em"
  | "strong"
  | "del"
  | "hr"
  | "br"
  | "table"
  | "thead"
  | "tbody"
  | "tr"
  | "th"
  | "td"
  | "sup"
  | "section"
  | "span";

export interface ElementNode {
  k: "el";
  /** Fingerprint of the node and all it holds: a growing block redraws only what changed. */
  h?: number;
  tag: BlockTag;
  c: AnswerNode[];
  className?: string;
  id?: string;
  start?: number;
  align?: "left" | "center" | "right";
}
export interface LinkNode {
  k: "a";
  h?: number;
  href: string;
  title?: string;
  className?: string;
  id?: string;
  c: AnswerNode[];
}
export interface ImageNode {
  k: "img";
  src: string;
  alt: string;
  title?: string;
}
/** Inline code. */
export interface CodeNode {
  k: "code";
  text: string;
}
/** A fenced or indented code block; `language` as its info string names one, else null. */
export interface FenceNode {
  k: "fence";
  language: string | null;
  text: string;
}
export interface CheckNode {
  k: "check";
  checked: boolean;
}
export type AnswerNode = string | ElementNode | LinkNode | ImageNode | CodeNode | FenceNode | CheckNode;

export type ParseOutcome =
  /** `size`: the tree's nodes, what drawing it costs. */
  | { kind: "tree"; nodes: AnswerNode[]; size: number }
  /** Shown as its plain text: the parser's limit, the node bound, the deadline, or a failure. */
  | { kind: "flat"; why: "nesting" | "size" | "deadline" | "failed" };

function createParser(): Parser {
  // No raw HTML: every fragment stays text. Bare links become links.
  const md = new MarkdownIt("default", { html: false, linkify: true, typographer: false, maxNesting: MAX_NESTING });
  md.use(footnote).use(taskLists);
  // "www.example.com" as well as "https://…"; e-mail addresses too.
  md.linkify.set({ fuzzyLink: true, fuzzyEmail: true });
  // Every address is kept by the parser and judged once, by the view's own rule.
  md.validateLink = () => true;
  return md;
}

let parser: Parser | null = null;

/** The tokens markdown-it makes of `text`, as the answer view's parser is set up. */
export function answerTokens(text: string): Token[] {
  parser ??= createParser();
  return parser.parse(text, {});
}

const OPEN_TAGS: Record<string, BlockTag> = {
  paragraph_open: "p",
  blockquote_open: "blockquote",
  bullet_list_open: "ul",
  ordered_list_open: "ol",
  list_item_open: "li",
  table_open: "table",
  thead_open: "thead",
  tbody_open: "tbody",
  tr_open: "tr",
  th_open: "th",
  td_open: "td",
  em_open: "em",
  strong_open: "strong",
  s_open: "del",
  footnote_open: "li",
};
const HEADINGS = new Set(["h1", "h2", "h3", "h4", "h5", "h6"]);
// The one fragment of markup a plug-in writes (html: false keeps the source's
// own fragments as text): the task list's check box.
const CHECKBOX = /^<input class="task-list-item-checkbox"( checked="")? disabled="" type="checkbox">$/;
const ALIGN = /^text-align:(left|center|right)$/;

class TooLarge extends Error {}

interface Open {
  nodes: AnswerNode[];
}

/** Turns markdown-it's flat token stream into the tree, counting every node. */
class TreeBuilder {
  count = 0;
  readonly root: AnswerNode[] = [];
  private stack: Open[] = [{ nodes: this.root }];

  private add(node: AnswerNode): void {
    if (++this.count > NODE_BOUND) throw new TooLarge();
    const top = this.stack[this.stack.length - 1].nodes;
    // Neighbouring texts are one node, as the page would draw them.
    if (typeof node === "string" && typeof top[top.length - 1] === "string") {
      top[top.length - 1] += node;
      this.count--;
      return;
    }
    top.push(node);
  }

  private open(node: ElementNode | LinkNode): void {
    this.add(node);
    this.stack.push({ nodes: node.c });
  }

  private close(): void {
    if (this.stack.length > 1) this.stack.pop();
  }

  tokens(tokens: Token[]): void {
    for (const token of tokens) this.token(token);
  }

  private token(token: Token): void {
    if (token.hidden) {
      // A tight list's paragraphs: their content belongs to the item itself.
      if (token.type === "inline") this.tokens(token.children ?? []);
      return;
    }
    if (token.type === "footnote_block_close") {
      // The section and its list.
      this.close();
      this.close();
      return;
    }
    if (token.nesting === -1) {
      this.close();
      return;
    }
    switch (token.type) {
      case "inline":
        this.tokens(token.children ?? []);
        return;
      case "text":
        if (token.content) this.add(token.content);
        return;
      case "softbreak":
        this.add("\n");
        return;
      case "hardbreak":
        this.add({ k: "el", tag: "br", c: [] });
        return;
      case "hr":
        this.add({ k: "el", tag: "hr", c: [] });
        return;
      case "code_inline":
        this.add({ k: "code", text: token.content });
        return;
      case "fence":
        this.add({ k: "fence", language: /^\w+/.exec(token.info.trim())?.[0] ?? null, text: token.content });
        return;
      case "code_block":
        this.add({ k: "fence", language: null, text: token.content });
        return;
      case "html_inline":
      case "html_block": {
        const box = CHECKBOX.exec(token.content);
        this.add(box ? { k: "check", checked: !!box[1] } : token.content);
        return;
      }
      case "image":
        this.add({ k: "img", src: answerUrlTransform(attr(token, "src")), alt: plainText(token.children ?? []), ...title(token) });
        return;
      case "link_open":
        this.open({ k: "a", href: answerUrlTransform(attr(token, "href")), ...title(token), c: [] });
        return;
      case "heading_open":
        this.open({ k: "el", tag: HEADINGS.has(token.tag) ? (token.tag as BlockTag) : "p", c: [] });
        return;
      case "footnote_ref": {
        const n = footnoteNumber(token);
        const ref = footnoteRefId(token);
        this.open({ k: "el", tag: "sup", className: "footnote-ref", c: [] });
        this.open({ k: "a", href: `#fn${n}`, id: ref, c: [] });
        this.add(`[${n}]`);
        this.close();
        this.close();
        return;
      }
      case "footnote_anchor": {
        const ref = footnoteRefId(token);
        this.add(" ");
        this.open({ k: "a", href: `#${ref}`, className: "footnote-backref", c: [] });
        this.add("\u21a9\ufe0e");
        this.close();
        return;
      }
      case "footnote_block_open":
        this.add({ k: "el", tag: "hr", className: "footnotes-sep", c: [] });
        this.open({ k: "el", tag: "section", className: "footnotes", c: [] });
        this.open({ k: "el", tag: "ol", className: "footnotes-list", c: [] });
        return;
      default:
        break;
    }
    if (token.nesting === 1) {
      const node: ElementNode = { k: "el", tag: OPEN_TAGS[token.type] ?? "span", c: [] };
      const className = attr(token, "class");
      if (className) node.className = className;
      if (token.type === "footnote_open") node.id = `fn${footnoteNumber(token)}`;
      const start = token.type === "ordered_list_open" ? Number(token.attrGet("start") ?? 1) : 1;
      if (start !== 1 && Number.isSafeInteger(start)) node.start = start;
      const align = ALIGN.exec(attr(token, "style"));
      if (align) node.align = align[1] as ElementNode["align"];
      this.open(node);
      return;
    }
    // Any other token of no nesting shows its own text.
    if (token.content) this.add(token.content);
  }
}

function attr(token: Token, name: string): string {
  const value = token.attrGet(name);
  return value === null ? "" : String(value);
}

function footnoteNumber(token: Token): number {
  const meta = token.meta as { id?: unknown } | null;
  return Number(meta?.id ?? 0) + 1;
}

function footnoteRefId(token: Token): string {
  const meta = token.meta as { subId?: unknown } | null;
  const sub = Number(meta?.subId ?? 0);
  return `fnref${footnoteNumber(token)}${sub > 0 ? `:${sub}` : ""}`;
}

function title(token: Token): { title?: string } {
  const value = attr(token, "title");
  return value ? { title: value } : {};
}

function plainText(tokens: Token[]): string {
  return tokens.map((t) => (t.children ? plainText(t.children) : t.type === "softbreak" ? "\n" : t.content)).join("");
}

// Two 32-bit FNV-1a runs, joined into one safe integer.
function mix(h: [number, number], text: string): void {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h[0] = Math.imul(h[0] ^ c, 16777619);
    h[1] = Math.imul(h[1] ^ c, 2246822519);
  }
  // A separator no text holds, so ["ab"] and ["a", "b"] differ.
  h[0] = Math.imul(h[0] ^ 0xffff, 16777619);
  h[1] = Math.imul(h[1] ^ 0xffff, 2246822519);
}

function fingerprint(node: AnswerNode): number {
  if (typeof node === "string") {
    const h: [number, number] = [2166136261, 3339675911];
    mix(h, node);
    return (h[0] >>> 0) * 2 ** 21 + ((h[1] >>> 0) & 0x1fffff);
  }
  const h: [number, number] = [2166136261, 3339675911];
  const { c, h: _old, ...fields } = node as ElementNode;
  mix(h, JSON.stringify(fields));
  for (const child of c ?? []) mix(h, String(fingerprint(child)));
  const value = (h[0] >>> 0) * 2 ** 21 + ((h[1] >>> 0) & 0x1fffff);
  if (node.k === "el" || node.k === "a") node.h = value;
  return value;
}

/** Whether the parser reached its nesting limit somewhere in the block, dropping what lay deeper. */
function reachedLimit(tokens: Token[]): boolean {
  return tokens.some((token) => token.level + Math.max(0, token.nesting) >= MAX_NESTING);
}

/** One block (or a whole answer) of Markdown, read into the tree the view draws, or refused. */
export function parseAnswer(text: string): ParseOutcome {
  try {
    const tokens = answerTokens(text);
    if (reachedLimit(tokens)) return { kind: "flat", why: "nesting" };
    const tree = new TreeBuilder();
    tree.tokens(tokens);
    for (const node of tree.root) fingerprint(node);
    return { kind: "tree", nodes: tree.root, size: tree.count };
  } catch (error) {
    return { kind: "flat", why: error instanceof TooLarge ? "size" : "failed" };
  }
}
