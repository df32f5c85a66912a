import { useEffect, useState, type ReactNode } from "react";
import {
  DRAG_REGION_ATTRIBUTE,
  closeWindow,
  isWindowMaximized,
  minimizeWindow,
  onWindowResized,
  toggleMaximizeWindow,
} from "@/shell/window";
import { cn } from "@/lib/cn";
import { ThemeToggle } from "@/theme/ThemeToggle";
import { LanguageToggle } from "./LanguageToggle";
import { useDirectionSync } from "./useDirectionSync";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

/** The bar's height in pixels (its h-[38px]); what floats over the pages stays below it. */
export const TITLE_BAR_HEIGHT = 38;

// Window operations are sent without waiting; a failure leaves the window as it is.
function send(operation: () => unknown): void {
  try {
    void Promise.resolve(operation()).catch(() => undefined);
  } catch {
    // Same as a rejected operation: nothing to report.
  }
}

function WindowButton({
  label,
  onClick,
  danger = false,
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      tabIndex={-1}
      onClick={onClick}
      className={cn(
        "flex h-full w-[46px] items-center justify-center text-foreground/80",
        danger
          ? "hover:bg-[#ee2b2b] hover:text-white active:bg-[#d41111] active:text-white"
          : "hover:bg-foreground/[0.08] active:bg-foreground/[0.12]",
      )}
    >
      {children}
    </button>
  );
}

export function TitleBar() {
  useDirectionSync();
  const [maximized, setMaximized] = useState(false);

  // The flag follows the window, never the button: it changes only through
  // the answers to is-maximised, asked at mount and after every resize.
  useEffect(() => {
    let mounted = true;
    let unsubscribe: (() => void) | undefined;
    const refresh = () => {
      Promise.resolve()
        .then(isWindowMaximized)
        .then(
          (value) => {
            if (mounted) setMaximized(Boolean(value));
          },
          () => undefined,
        );
    };
    refresh();
    Promise.resolve()
      .then(() => onWindowResized(refresh))
      .then(
        (stop) => {
          if (mounted) unsubscribe = stop;
          else stop();
        },
        () => undefined,
      );
    return () => {
      mounted = false;
      unsubscribe?.();
    };
  }, []);

  return (
    <header
      {...dragRegion}
      className="relative z-[9999] flex h-[38px] shrink-0 select-none items-center border-b border-border bg-background ps-3"
    >
      <div {...dragRegion} className="pointer-events-none flex items-center gap-1.5">
        <span className="flex h-[22px] w-[22px] items-center justify-center">
          <img src="/icon.png" alt="ZELT" width={16} height={16} draggable={false} />
        </span>
        <span {...dragRegion} className="text-[12px] font-semibold opacity-85">
          ZELT
        </span>
      </div>
      <div className="ms-auto flex h-full">
        <LanguageToggle />
        <ThemeToggle />
        <WindowButton label="Minimize" onClick={() => send(minimizeWindow)}>
          <svg width="10" height="1" viewBox="0 0 10 1" aria-hidden="true">
            <rect width="10" height="1" fill="currentColor" />
          </svg>
        </WindowButton>
        <WindowButton label={maximized ? "Restore" : "Maximize"} onClick={() => send(toggleMaximizeWindow)}>
          {maximized ? (
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" fill="none" stroke="currentColor">
              <rect x="0.5" y="2.5" width="7" height="7" />
              <path d="M2.5 2.5V0.5H9.5V7.5H7.5" />
            </svg>
          ) : (
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" fill="none" stroke="currentColor">
              <rect x="0.5" y="0.5" width="9" height="9" />
            </svg>
          )}
        </WindowButton>
        <WindowButton label="Close" danger onClick={() => send(closeWindow)}>
          <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" stroke="currentColor" strokeWidth="1.1">
            <path d="M0.5 0.5L9.5 9.5M9.5 0.5L0.5 9.5" />
          </svg>
        </WindowButton>
      </div>
    </header>
  );
}
