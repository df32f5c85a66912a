import { AlertTriangle } from "lucide-react";

interface ErrorNoticeProps {
  title?: string;
  message: string;
  /** a button under the text, e.g. to clear the error */
  action?: { label: string; onClick: () => void };
}

/** A failure shown inside the page, in red. */
export function ErrorNotice({ title, message, action }: ErrorNoticeProps) {
  return (
    <div
      role="alert"
      data-testid="error-notice"
      className="flex gap-3 rounded-[0.75rem] border border-red-500/40 bg-red-500/10 p-4 text-red-800 dark:text-red-200"
    >
      <AlertTriangle size={20} className="mt-0.5 shrink-0" aria-hidden />
      <div className="min-w-0 flex-1">
        {title && <p className="font-bold">{title}</p>}
        <p className="break-words text-sm" data-testid="error-text">
          {message}
        </p>
        {action && (
          <button
            type="button"
            onClick={action.onClick}
            className="mt-3 rounded-lg bg-red-600 px-4 py-1.5 text-sm font-semibold text-white hover:bg-red-700"
          >
            {action.label}
          </button>
        )}
      </div>
    </div>
  );
}
