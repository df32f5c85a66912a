import {
  createContext,
  createElement,
  lazy,
  startTransition,
  memo,
  Suspense,
  useContext,
  useEffect,
  useRef,
  useMemo,
  useState,
  type ComponentPropsWithoutRef,
  type MouseEvent,
  type ReactNode,
} from "react";
import { cn } from "@/lib/cn";
import { openExternalUrl } from "@/shell/opener";
import { CopyButton } from "./CopyButton";
import { MermaidChart } from "./MermaidChart";
import { MarkdownBlockSplitter } from "./markdownBlocks";
import type { AnswerNode, ElementNode, LinkNode, ParseOutcome } from "./answerParse";
import { answerParser } from "./answerParser";
import { NODES_PER_FRAME, drawSoon, roomNow } from "./drawQueue";
import { treePrefix } from "./treePrefix";
import { tableToHtml, tableToPlainText } from "./tableCopy";
import "./answer.css";

export { answerUrlTransform } from "./answerUrl";

export interface MarkdownAnswerProps {
  content: string;
  /** Highlighted code, copyable tables and drawn diagrams; the plain form renders Markdown only. */
  full?: boolean;
  /**
   * True while `content` is still arriving: each new `content` then extends the
   * one before (full form: diagrams wait for it to settle).
   */
  isStreaming?: boolean;
  className?: string;
}

// The highlighter and its grammars load with the first code block, so an answer
// without code (the scanners' analysis card) never fetches them.
const CodeBlock = lazy(() => import("./CodeBlock"));

function HighlightedCode({ language, code }: { language: string; code: string }) {
  return (
    <Suspense
      fallback={
        <pre dir="ltr" data-layout-scroll-x className="zelt-code my-3 overflow-x-auto rounded-lg p-3 text-[13px] leading-[1.6]">
          {code}
        </pre>
      }
    >
      <CodeBlock language={language} code={code} />
    </Suspense>
  );
}

const HANDED_TO_SYSTEM = /^(https?|mailto):/i;

// An answer never navigates the window: web and mail addresses go to the system's
// handler, every other kept address does nothing.
function AnswerLink({ href, children, ...rest }: ComponentPropsWithoutRef<"a">) {
  function onClick(event: MouseEvent<HTMLAnchorElement>) {
    event.preventDefault();
    if (href && HANDED_TO_SYSTEM.test(href)) {
      openExternalUrl(href).catch((error: unknown) => console.error("Could not open link:", error));
    }
  }
  return (
    <a {...rest} href={href} onClick={onClick}>
      {children}
    </a>
  );
}

function AnswerTable({ children }: { children: ReactNode }) {
  const table = useRef<HTMLTableElement>(null);
  return (
    <div className="group/table relative my-3">
      <div className="overflow-x-auto rounded-lg border border-border">
        <table ref={table}>{children}</table>
      </div>
      <CopyButton
        showText
        getText={() => (table.current ? tableToPlainText(table.current) : "")}
        getHtml={() => (table.current ? tableToHtml(table.current) : "")}
        className="absolute right-1.5 top-1.5 bg-card/90 opacity-0 shadow-sm transition-opacity focus-visible:opacity-100 group-hover/table:opacity-100"
      />
    </div>
  );
}

// Only the diagrams care whether the answer is still arriving; through a context
// the end of a stream redraws them without parsing every block again.
const StreamingContext = createContext(false);

function AnswerDiagram({ chart }: { chart: string }) {
  return <MermaidChart chart={chart} isStreaming={useContext(StreamingContext)} />;
}

function drawNodes(nodes: AnswerNode[], full: boolean): ReactNode[] {
  return nodes.map((node, index) => drawNode(node, index, full));
}

// An element redraws only when its fingerprint changes: while a block grows,
// what it already held is left alone.
const DrawnElement = memo(
  function DrawnElement({ node, full }: { node: ElementNode | LinkNode; full: boolean }) {
    const children = drawNodes(node.c, full);
    if (node.k === "a") {
      return (
        <AnswerLink href={node.href} title={node.title} className={node.className} id={node.id}>
          {children}
        </AnswerLink>
      );
    }
    if (node.tag === "table" && full) return <AnswerTable>{children}</AnswerTable>;
    const props = {
      className: node.className,
      id: node.id,
      start: node.start,
      style: node.align ? { textAlign: node.align } : undefined,
    };
    return node.tag === "hr" || node.tag === "br" ? createElement(node.tag, props) : createElement(node.tag, props, ...children);
  },
  (before, after) => before.full === after.full && before.node.h !== undefined && before.node.h === after.node.h,
);

function drawNode(node: AnswerNode, key: number, full: boolean): ReactNode {
  if (typeof node === "string") return node;
  switch (node.k) {
    case "el":
    case "a":
      return <DrawnElement key={key} node={node} full={full} />;
    case "img":
      // React leaves an empty address out altogether.
      return <img key={key} src={node.src || undefined} alt={node.alt} title={node.title} />;
    case "code":
      return <code key={key}>{node.text}</code>;
    case "check":
      return <input key={key} type="checkbox" checked={node.checked} disabled readOnly />;
    case "fence": {
      if (full && node.language) {
        const code = node.text.replace(/\n$/, "");
        return node.language === "mermaid" ? (
          <AnswerDiagram key={key} chart={code} />
        ) : (
          <HighlightedCode key={key} language={node.language} code={code} />
        );
      }
      return (
        <pre key={key} dir="ltr">
          <code className={node.language ? `language-${node.language}` : undefined}>{node.text}</code>
        </pre>
      );
    }
  }
}

// What the first frame of an outcome draws: a larger tree goes on in the frames after.
const costOf = (outcome: ParseOutcome) => (outcome.kind === "tree" ? Math.min(outcome.size, NODES_PER_FRAME) : 1);

interface ParsedBlock {
  outcome: ParseOutcome;
  /** The outcome is of an earlier text this block grew from; its newest parse is still to come. */
  growing: boolean;
}

/**
 * The block's parse: the cached outcome at once, else the one the parser sends
 * later. While a growing block's newest text is parsed, the outcome of the
 * text it grew from stays shown; null until one arrives.
 */
function useParsedBlock(text: string): ParsedBlock | null {
  const parser = answerParser();
  const slot = useRef<object>(null);
  slot.current ??= {};
  const known = parser.peek(text);
  const [arrived, setArrived] = useState<{ text: string; outcome: ParseOutcome } | null>(null);
  const asked = useRef(0);
  const shown = useRef(0);
  const live = useRef(true);
  // A kept outcome is drawn at once only while this frame has room: a reopened
  // answer's blocks are all kept, and would otherwise be drawn in one go.
  const admitted = useRef<boolean | null>(null);
  admitted.current ??= known ? roomNow(costOf(known)) : true;
  const [, admit] = useState(false);

  useEffect(() => {
    if (admitted.current || !known) return;
    drawSoon(costOf(known), () => {
      admitted.current = true;
      if (live.current) startTransition(() => admit(true));
    });
  }, [known]);

  useEffect(() => {
    if (known) return;
    const request = ++asked.current;
    void parser.parse(text, slot.current!).then((outcome) => {
      // Outcomes of older texts still count while they are newer than the one shown.
      if (!outcome || !live.current || request < shown.current) return;
      shown.current = request;
      // A frame's worth at a time, and in slices the window can answer between.
      drawSoon(costOf(outcome), () => {
        if (live.current) startTransition(() => setArrived({ text, outcome }));
      });
    });
  }, [text, known, parser]);

  useEffect(() => {
    live.current = true;
    const own = slot.current!;
    return () => {
      live.current = false;
      parser.cancel(own);
    };
  }, [parser]);

  if (known) return admitted.current ? { outcome: known, growing: false } : null;
  // An earlier text's outcome stands in only for the text it grew into.
  return arrived && text.startsWith(arrived.text) ? { outcome: arrived.outcome, growing: arrived.text !== text } : null;
}

/**
 * How many of a block's nodes are drawn: a frame's worth, and a frame's worth
 * more in each frame after while the tree holds more.
 */
function useDrawnUpTo(size: number): number {
  const [upTo, setUpTo] = useState(NODES_PER_FRAME);
  const waiting = useRef(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (size <= upTo || waiting.current) return;
    waiting.current = true;
    drawSoon(NODES_PER_FRAME, () => {
      waiting.current = false;
      if (live.current) startTransition(() => setUpTo((drawn) => drawn + NODES_PER_FRAME));
    });
  }, [size, upTo]);
  return upTo;
}

function BlockContent({ text, full }: { text: string; full: boolean }) {
  const parsed = useParsedBlock(text);
  const streaming = useContext(StreamingContext);
  const tree = parsed?.outcome.kind === "tree" ? parsed.outcome : null;
  const upTo = useDrawnUpTo(tree?.size ?? 0);
  const nodes = useMemo(() => (tree && tree.size > upTo ? treePrefix(tree.nodes, upTo) : tree?.nodes), [tree, upTo]);
  // Not parsed yet: the text as it came, until its parse arrives.
  if (!parsed) {
    return (
      <p data-answer-pending className="whitespace-pre-wrap">
        {text.trimEnd()}
      </p>
    );
  }
  // Past the parser's nesting limit, the node bound or the deadline, the block is its own text.
  if (!nodes) {
    return (
      <p data-testid="flattened-answer" className="whitespace-pre-wrap">
        {text.trimEnd()}
      </p>
    );
  }
  // A diagram drawn from an earlier text of its block is still arriving, even
  // once the answer has ended: drawn for good, that cut-off source would show
  // as an error until the block's newest parse came.
  return <StreamingContext.Provider value={streaming || parsed.growing}>{drawNodes(nodes, full)}</StreamingContext.Provider>;
}

const AnswerBlock = memo(function AnswerBlock({ text, full }: { text: string; full: boolean }) {
  return (
    <div className="zelt-answer-block">
      <BlockContent text={text} full={full} />
    </div>
  );
});

/** An AI answer as GitHub-flavoured Markdown; raw HTML in it is shown as text. */
export function MarkdownAnswer({ content, full = false, isStreaming = false, className }: MarkdownAnswerProps) {
  // While the answer grows, only its last block is parsed again.
  const splitter = useRef<MarkdownBlockSplitter>(null);
  splitter.current ??= new MarkdownBlockSplitter();
  const blocks = useMemo(() => splitter.current!.split(content, isStreaming), [content, isStreaming]);
  // Whether it came whole, as it is first drawn: an answer that streamed in stays
  // laid out whole once it ends, since skipping its blocks then would fold them to
  // their placeholder height under the reader.
  const [openedWhole] = useState(!isStreaming);
  return (
    <StreamingContext.Provider value={isStreaming}>
      <div className={cn("zelt-markdown", openedWhole && "zelt-markdown-opened", className)}>
        {blocks.map((block, index) => (
          <AnswerBlock key={index} text={block} full={full} />
        ))}
      </div>
    </StreamingContext.Provider>
  );
}
