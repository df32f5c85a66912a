import type { FormEvent } from "react";
import { Loader2, Send } from "lucide-react";
import { cn } from "@/lib/cn";
import { textDirection } from "@/lib/arabicText";

export interface ChatInputProps {
  value: string;
  onChange: (text: string) => void;
  /** Called with the text as typed (the field then empties), unless it is blank or an answer is arriving; answering false keeps the text. */
  onSend: (text: string) => boolean | void;
  busy: boolean;
  placeholder: string;
  sendLabel: string;
  /** the floating panel's smaller field */
  compact?: boolean;
  testId?: string;
}

/** The question field and its send button, as the assistant page and the floating panel both show them. */
export function ChatInput({ value, onChange, onSend, busy, placeholder, sendLabel, compact = false, testId }: ChatInputProps) {
  function submit(event: FormEvent) {
    event.preventDefault();
    if (!value.trim() || busy) return;
    if (onSend(value) === false) return;
    onChange("");
  }
  return (
    <form onSubmit={submit} className="flex items-center gap-2 border-t border-border p-3">
      <input
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        aria-label={placeholder}
        disabled={busy}
        dir={value ? textDirection(value) : undefined}
        data-testid={testId}
        className={cn(
          "min-w-0 flex-1 rounded-lg border border-input bg-background px-3 text-sm outline-none focus:border-primary disabled:opacity-60",
          compact ? "h-10" : "h-11",
        )}
      />
      <button
        type="submit"
        disabled={!value.trim() || busy}
        title={sendLabel}
        aria-label={sendLabel}
        className={cn(
          "flex shrink-0 items-center justify-center rounded-lg bg-primary text-primary-foreground disabled:opacity-50",
          compact ? "h-10 w-10" : "h-11 w-11 shadow-md shadow-primary/25",
        )}
      >
        {busy ? <Loader2 className="h-4 w-4 animate-spin" /> : <Send className="h-4 w-4 rtl:-scale-x-100" />}
      </button>
    </form>
  );
}
