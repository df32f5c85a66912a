import { Fragment, memo, useMemo } from "react";
import { jsx, jsxs } from "react/jsx-runtime";
import { common, createLowlight } from "lowlight";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { CopyButton } from "./CopyButton";
import "./codeTheme.css";

// highlight.js grammars are plain regular expressions: nothing here needs eval or WebAssembly.
const lowlight = createLowlight(common);

function highlighted(language: string, code: string) {
  if (!lowlight.registered(language)) return code;
  try {
    return toJsxRuntime(lowlight.highlight(language, code), { Fragment, jsx, jsxs });
  } catch {
    return code;
  }
}

export interface CodeBlockProps {
  language: string;
  /** The code without its final line feed. */
  code: string;
}

export const CodeBlock = memo(function CodeBlock({ language, code }: CodeBlockProps) {
  const body = useMemo(() => highlighted(language, code), [language, code]);
  const lineCount = code.split("\n").length;
  const numbers = useMemo(() => Array.from({ length: lineCount }, (_, i) => i + 1).join("\n"), [lineCount]);
  return (
    <div dir="ltr" className="zelt-code group relative my-3 overflow-hidden rounded-lg border border-white/10 text-left">
      <div className="flex items-center justify-between border-b border-white/10 px-3 py-1.5">
        <span className="font-label text-[11px] uppercase tracking-wider text-slate-400">{language}</span>
      </div>
      <CopyButton
        text={code}
        className="absolute right-2 top-1 text-slate-300 opacity-0 transition-opacity hover:bg-white/10 hover:text-white focus-visible:opacity-100 group-hover:opacity-100"
      />
      <div className="flex text-[13px] leading-[1.6]">
        <pre aria-hidden="true" className="zelt-code-gutter select-none px-3 py-3 text-right font-mono">
          {numbers}
        </pre>
        <pre data-layout-scroll-x className="min-w-0 flex-1 overflow-x-auto py-3 pe-4 ps-3 font-mono">
          <code className={`hljs language-${language}`}>{body}</code>
        </pre>
      </div>
    </div>
  );
});

export default CodeBlock;
