import { createContext, lazy, memo, Suspense, useContext, useMemo, useRef, type ComponentPropsWithoutRef, type MouseEvent } from "react";
import Markdown, { defaultUrlTransform, type Components, type ExtraProps } from "react-markdown";
import remarkGfm from "remark-gfm";
import type { Element, ElementContent } from "hast";
import { cn } from "@/lib/cn";
import { openExternalUrl } from "@/shell/opener";
import { CopyButton } from "./CopyButton";
import { MermaidChart } from "./MermaidChart";
import { MarkdownBlockSplitter } from "./markdownBlocks";
import { nestsDeeperThan } from "./containerDepth";
import { tableToHtml, tableToPlainText } from "./tableCopy";
import "./answer.css";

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

const remarkPlugins = [remarkGfm];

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

/** Relative addresses and http, https, mailto, irc, ircs and xmpp stay; any other becomes empty. */
export const answerUrlTransform = defaultUrlTransform;

const HANDED_TO_SYSTEM = /^(https?|mailto):/i;

// An answer never navigates the window: web and mail addresses go to the system's
// handler, every other kept address does nothing.
function AnswerLink({ href, children, node: _node, ...rest }: ComponentPropsWithoutRef<"a"> & ExtraProps) {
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

function AnswerTable({ children, node: _node, ...rest }: ComponentPropsWithoutRef<"table"> & ExtraProps) {
  const table = useRef<HTMLTableElement>(null);
  return (
    <div className="group/table relative my-3">
      <div className="overflow-x-auto rounded-lg border border-border">
        <table ref={table} {...rest}>
          {children}
        </table>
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

function textOf(node: ElementContent): string {
  if (node.type === "text") return node.value;
  if (node.type === "element") return node.children.map(textOf).join("");
  return "";
}

function languageOf(code: Element): string | null {
  const classes = code.properties.className;
  const list = Array.isArray(classes) ? classes.map(String) : String(classes ?? "").split(" ");
  for (const name of list) {
    const match = /^language-(\w+)/.exec(name);
    if (match) return match[1];
  }
  return null;
}

// Only the diagrams care whether the answer is still arriving; through a context
// the end of a stream redraws them without parsing every block again.
const StreamingContext = createContext(false);

function AnswerDiagram({ chart }: { chart: string }) {
  return <MermaidChart chart={chart} isStreaming={useContext(StreamingContext)} />;
}

function FencedBlock({ node, children, ...rest }: ComponentPropsWithoutRef<"pre"> & ExtraProps) {
  const code = node?.children.find((child): child is Element => child.type === "element" && child.tagName === "code");
  const language = code ? languageOf(code) : null;
  if (code && language) {
    const text = textOf(code).replace(/\n$/, "");
    if (language === "mermaid") return <AnswerDiagram chart={text} />;
    return <HighlightedCode language={language} code={text} />;
  }
  return (
    <pre dir="ltr" {...rest}>
      {children}
    </pre>
  );
}

const plainComponents: Components = { a: AnswerLink };
const fullComponents: Components = { a: AnswerLink, table: AnswerTable, pre: FencedBlock };

const AnswerBlock = memo(function AnswerBlock({ text, components }: { text: string; components: Components }) {
  // Nested past what a reader follows, the parser alone would take gigabytes:
  // such a block is its own text, as it came.
  if (nestsDeeperThan(text)) {
    return (
      <p data-testid="flattened-answer" className="whitespace-pre-wrap">
        {text.trimEnd()}
      </p>
    );
  }
  return (
    <Markdown remarkPlugins={remarkPlugins} components={components} urlTransform={answerUrlTransform}>
      {text}
    </Markdown>
  );
});

/** An AI answer as GitHub-flavoured Markdown; raw HTML in it is shown as text. */
export function MarkdownAnswer({ content, full = false, isStreaming = false, className }: MarkdownAnswerProps) {
  // While the answer grows, only its last block is parsed again.
  const splitter = useRef<MarkdownBlockSplitter>(null);
  splitter.current ??= new MarkdownBlockSplitter();
  const blocks = useMemo(() => splitter.current!.split(content, isStreaming), [content, isStreaming]);
  const components = full ? fullComponents : plainComponents;
  return (
    <StreamingContext.Provider value={isStreaming}>
      <div className={cn("zelt-markdown", className)}>
        {blocks.map((block, index) => (
          <AnswerBlock key={index} text={block} components={components} />
        ))}
      </div>
    </StreamingContext.Provider>
  );
}
