import type { MouseEventHandler, ReactNode, Ref } from "react";
import { cn } from "@/lib/cn";

export type ButtonVariant = "primary" | "secondary" | "outline" | "ghost" | "destructive" | "cyber";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps {
  children?: ReactNode;
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  icon?: ReactNode;
  className?: string;
  disabled?: boolean;
  type?: "button" | "submit" | "reset";
  onClick?: MouseEventHandler<HTMLButtonElement>;
  ref?: Ref<HTMLButtonElement>;
}

const variantClasses: Record<ButtonVariant, string> = {
  primary:
    "bg-primary text-primary-foreground shadow-lg shadow-primary/25 hover:bg-[color-mix(in_srgb,hsl(var(--primary)),black_10%)] active:bg-[color-mix(in_srgb,hsl(var(--primary)),black_20%)]",
  secondary: "bg-secondary text-secondary-foreground hover:bg-secondary/80 active:bg-secondary/70",
  outline: "border-2 border-primary/30 bg-transparent text-primary hover:border-primary/50 hover:bg-primary/10 active:bg-primary/20",
  ghost: "bg-transparent text-muted-foreground hover:bg-secondary hover:text-foreground",
  destructive: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
  cyber: cn(
    "relative overflow-hidden font-semibold tracking-widest text-white",
    "bg-[linear-gradient(135deg,#4d00ff,#ff0a54,#4d00ff)] bg-[length:200%_200%] animate-gradient-drift",
    "shadow-[0_0_14px_rgba(77,0,255,0.35),0_0_22px_rgba(255,10,84,0.25)]",
    "hover:brightness-110 hover:shadow-[0_0_22px_rgba(77,0,255,0.55),0_0_34px_rgba(255,10,84,0.45)]",
  ),
};

const sizeClasses: Record<ButtonSize, string> = {
  sm: "h-8 px-3 text-xs",
  md: "h-11 px-5 text-sm",
  lg: "h-12 px-8 text-base",
};

export function Button({
  children,
  variant = "primary",
  size = "md",
  loading = false,
  icon,
  className = "",
  disabled = false,
  type = "button",
  onClick,
  ref,
}: ButtonProps) {
  return (
    <button
      ref={ref}
      type={type}
      disabled={disabled || loading}
      onClick={onClick}
      className={cn(
        "inline-flex items-center justify-center gap-2 rounded-[0.5rem] font-medium",
        "transition-all duration-200 hover:scale-[1.02] active:scale-[0.98]",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/50 focus-visible:ring-offset-2",
        "disabled:pointer-events-none disabled:opacity-50",
        variantClasses[variant],
        sizeClasses[size],
        className,
      )}
    >
      {variant === "cyber" && (
        <span
          aria-hidden="true"
          className="pointer-events-none absolute inset-y-0 left-0 w-1/3 animate-sheen bg-gradient-to-r from-transparent via-white/30 to-transparent"
        />
      )}
      {loading ? (
        <span data-testid="button-spinner" className="h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent" />
      ) : (
        icon
      )}
      {children}
    </button>
  );
}
