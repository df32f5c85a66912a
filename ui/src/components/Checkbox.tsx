import type { ChangeEvent, ReactNode } from "react";
import { Check } from "lucide-react";
import { cn } from "@/lib/cn";

export interface CheckboxProps {
  checked: boolean;
  onChange: (event: ChangeEvent<HTMLInputElement>) => void;
  children?: ReactNode;
  id?: string;
  name?: string;
  disabled?: boolean;
  className?: string;
}

export function Checkbox({ checked, onChange, children, id, name, disabled, className }: CheckboxProps) {
  return (
    <label
      className={cn(
        // relative: keeps the visually hidden box here, so focusing it scrolls nothing else
        "group relative inline-flex cursor-pointer select-none items-center gap-2 text-sm text-muted-foreground",
        "hover:text-foreground",
        disabled && "cursor-not-allowed opacity-50",
        className,
      )}
    >
      <input type="checkbox" id={id} name={name} checked={checked} onChange={onChange} disabled={disabled} className="peer sr-only" />
      <span
        aria-hidden
        className={cn(
          "flex h-4 w-4 shrink-0 items-center justify-center rounded border transition-colors",
          "peer-focus-visible:ring-2 peer-focus-visible:ring-primary peer-focus-visible:ring-offset-2 peer-focus-visible:ring-offset-background",
          checked ? "border-primary bg-primary text-primary-foreground" : "border-input bg-card group-hover:border-foreground/60",
        )}
      >
        <span className={cn("flex transition-transform duration-150", checked ? "scale-100" : "scale-0")}>
          <Check size={12} strokeWidth={3} />
        </span>
      </span>
      {children !== undefined && <span>{children}</span>}
    </label>
  );
}

export default Checkbox;
