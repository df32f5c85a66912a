import { useEffect, useRef, useState } from "react";
import { Check, Copy } from "lucide-react";
import { cn } from "@/lib/cn";

export interface CopyButtonProps {
  text?: string;
  /** Read at the moment of copying; wins over `text`. */
  getText?: () => string;
  /** An HTML form written beside the plain text, where the clipboard takes rich items. */
  getHtml?: () => string;
  showText?: boolean;
  className?: string;
}

const CONFIRM_MS = 2000;

export async function writeToClipboard(plain: string, html?: string): Promise<void> {
  if (html !== undefined && typeof ClipboardItem !== "undefined" && navigator.clipboard?.write) {
    await navigator.clipboard.write([
      new ClipboardItem({
        "text/html": new Blob([html], { type: "text/html" }),
        "text/plain": new Blob([plain], { type: "text/plain" }),
      }),
    ]);
    return;
  }
  await navigator.clipboard.writeText(plain);
}

export function CopyButton({ text, getText, getHtml, showText = false, className }: CopyButtonProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  async function copy() {
    try {
      await writeToClipboard(getText?.() ?? text ?? "", getHtml?.());
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), CONFIRM_MS);
    } catch (error) {
      console.error("Copy failed:", error);
    }
  }

  const Icon = copied ? Check : Copy;
  return (
    <button
      type="button"
      title="Copy"
      aria-label={showText ? undefined : "Copy"}
      onClick={() => void copy()}
      className={cn(
        "inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-xs font-medium transition-colors",
        "text-muted-foreground hover:bg-secondary hover:text-foreground",
        className,
      )}
    >
      <Icon className={cn("h-3.5 w-3.5", copied && "text-emerald-500")} aria-hidden="true" />
      {showText && <span>{copied ? "Copied!" : "Copy"}</span>}
    </button>
  );
}
