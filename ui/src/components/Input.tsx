import { useEffect, useId, useState, type ComponentPropsWithRef, type ReactNode } from "react";
import { cn } from "@/lib/cn";

export interface InputProps extends Omit<ComponentPropsWithRef<"input">, "children"> {
  label?: ReactNode;
  error?: string;
  icon?: ReactNode;
  suffix?: ReactNode;
}

// Addresses and passwords read left to right in either language.
const LEFT_TO_RIGHT_TYPES = new Set(["email", "password", "url"]);

// How long a cleared error stays while it fades out (its animation, index.css).
const ERROR_FADE_MS = 150;

/** The error to show: the current one, else the last one while it fades out. */
function useFadingError(error: string | undefined): { text: string | undefined; leaving: boolean } {
  const [kept, setKept] = useState(error);
  if (error && error !== kept) setKept(error);
  useEffect(() => {
    if (error || !kept) return;
    const timer = setTimeout(() => setKept(undefined), ERROR_FADE_MS);
    return () => clearTimeout(timer);
  }, [error, kept]);
  return { text: error || kept, leaving: !error && Boolean(kept) };
}

export function Input({ label, error, icon, suffix, className, id, ref, dir, ...inputProps }: InputProps) {
  const fieldDir = dir ?? (LEFT_TO_RIGHT_TYPES.has(inputProps.type ?? "") ? "ltr" : undefined);
  const generatedId = useId();
  const inputId = id ?? generatedId;
  const errorId = `${inputId}-error`;
  const hasError = Boolean(error);
  const shownError = useFadingError(error);

  return (
    <div className="flex w-full flex-col gap-1.5">
      {label !== undefined && (
        <label htmlFor={inputId} className={cn("text-sm font-medium", hasError ? "text-error" : "text-foreground")}>
          {label}
        </label>
      )}
      {/* The direction is the whole field's, so the icon and its room stay on one side. */}
      <div className="relative flex items-center" dir={fieldDir}>
        {icon !== undefined && (
          <span className="pointer-events-none absolute inset-y-0 start-3 flex items-center text-muted-foreground">{icon}</span>
        )}
        <input
          ref={ref}
          id={inputId}
          aria-invalid={hasError || undefined}
          aria-describedby={hasError ? errorId : undefined}
          className={cn(
            "h-11 w-full rounded-lg border bg-card px-3 text-sm text-foreground outline-none transition-colors",
            "placeholder:text-muted-foreground disabled:cursor-not-allowed disabled:opacity-50",
            hasError
              ? "border-destructive focus:border-destructive focus:ring-2 focus:ring-destructive/30"
              : "border-input focus:border-primary focus:ring-2 focus:ring-primary/30",
            icon !== undefined && "ps-10",
            suffix !== undefined && "pe-11",
            className,
          )}
          {...inputProps}
        />
        {suffix !== undefined && <span className="absolute inset-y-0 end-1 flex items-center">{suffix}</span>}
      </div>
      {shownError.text && (
        <p id={errorId} role="alert" className={cn("text-xs text-error", shownError.leaving ? "animate-rise-out" : "animate-rise-in")}>
          {shownError.text}
        </p>
      )}
    </div>
  );
}

export default Input;
