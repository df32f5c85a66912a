import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { Check, Copy, Download, Loader2 } from "lucide-react";
import { cn } from "@/lib/cn";
import { copyDiagramAsPicture, downloadDiagram } from "./diagramActions";
import { whenIdle } from "@/lib/idle";
import { freshDiagramId, renderDiagram } from "./mermaidRenderer";

export interface MermaidChartProps {
  chart: string;
  /** True while the answer holding this diagram is still arriving. */
  isStreaming?: boolean;
}

// A growing diagram is redrawn only once its text has been still this long.
const SETTLE_MS = 500;
const MIN_STREAMING_SOURCE = 10;
const COPIED_MS = 2000;
const IDLE_WAIT_MS = 1000;

export const MermaidChart = memo(function MermaidChart({ chart, isStreaming = false }: MermaidChartProps) {
  const [shown, setShown] = useState(chart);
  const [pending, setPending] = useState(isStreaming);
  const [drawn, setDrawn] = useState(false);
  const [failed, setFailed] = useState(false);
  const [copied, setCopied] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  useEffect(() => {
    if (!isStreaming) {
      setShown(chart);
      setPending(false);
      return;
    }
    setPending(true);
    const timer = setTimeout(() => {
      setShown(chart);
      setPending(false);
    }, SETTLE_MS);
    return () => clearTimeout(timer);
  }, [chart, isStreaming]);

  // The source the drawing area shows, once a drawing of it has succeeded.
  const drawnSource = useRef<string | null>(null);
  useEffect(() => {
    const target = area.current;
    // A source still waiting out the pause would only be drawn again; one already
    // drawn as the answer ends would draw the same picture.
    if (pending || (!isStreaming && drawnSource.current === shown && target?.firstElementChild)) return;
    if (!target || shown === "" || (isStreaming && shown.length < MIN_STREAMING_SOURCE)) return;
    // Only the newest attempt may touch the drawing area: an older one is aborted.
    const attempt = new AbortController();
    const draw = () =>
      renderDiagram(freshDiagramId(), shown, attempt.signal).then(
        (svg) => {
          if (attempt.signal.aborted) return;
          target.innerHTML = svg;
          drawnSource.current = shown;
          setDrawn(true);
          setFailed(false);
        },
        (error: unknown) => {
          if (attempt.signal.aborted || isStreaming) return;
          console.error("Mermaid rendering failed:", error);
          setFailed(true);
        },
      );
    if (!isStreaming) {
      void draw();
      return () => attempt.abort();
    }
    // While the answer arrives a drawing blocks the window for a while: it waits
    // for a moment the window has nothing else to do.
    const cancel = whenIdle(() => void draw(), IDLE_WAIT_MS);
    return () => {
      attempt.abort();
      cancel();
    };
  }, [shown, isStreaming, pending]);

  async function copyPicture() {
    if (!(await copyDiagramAsPicture(area.current))) return;
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  }

  const showToolbar = drawn && !failed && !pending;
  const building = !drawn && !failed;
  return (
    <div
      dir="ltr"
      data-testid="mermaid-chart"
      className="group relative my-3 overflow-hidden rounded-lg border border-white/10 bg-[#020817] text-left text-slate-200"
    >
      {showToolbar && (
        <div className="absolute right-2 top-2 z-10 flex gap-1 opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
          <ToolbarButton title="Copy as Picture" onClick={() => void copyPicture()}>
            {copied ? <Check className="h-3.5 w-3.5 text-emerald-400" /> : <Copy className="h-3.5 w-3.5" />}
            {copied ? "Copied!" : "Copy"}
          </ToolbarButton>
          <ToolbarButton title="Download SVG (high quality, infinite resolution)" onClick={() => void downloadDiagram(area.current)}>
            <Download className="h-3.5 w-3.5" />
            Download
          </ToolbarButton>
        </div>
      )}
      {drawn && pending && (
        <div className="absolute right-2 top-2 z-10 flex items-center gap-1.5 rounded-md bg-slate-900/80 px-2 py-1 text-[11px] text-slate-300">
          <Loader2 className="h-3 w-3 animate-spin" aria-hidden="true" />
          Updating Diagram...
        </div>
      )}
      {building && (
        <div className="flex min-h-32 items-center justify-center gap-2 p-6 text-sm text-slate-400">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
          Building diagram structure...
        </div>
      )}
      <div
        ref={area}
        data-testid="mermaid-area"
        className={cn("overflow-x-auto p-4 [&_svg]:mx-auto [&_svg]:h-auto", (building || failed) && "hidden")}
      />
      {failed && (
        <div role="alert" className="space-y-2 p-4 text-sm">
          <p className="text-red-300">Syntax Error: Failed to render diagram. This usually happens when labels aren't properly quoted.</p>
          <details className="text-slate-400">
            <summary className="cursor-pointer select-none">Show raw code</summary>
            <pre className="mt-2 overflow-x-auto whitespace-pre-wrap font-mono text-xs">{shown}</pre>
          </details>
        </div>
      )}
    </div>
  );
});

function ToolbarButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      className="inline-flex items-center gap-1 rounded-md border border-white/10 bg-slate-900/90 px-2 py-1 text-[11px] font-medium text-slate-200 hover:bg-slate-800"
    >
      {children}
    </button>
  );
}
