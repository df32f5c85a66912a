import { useEffect, useState } from "react";
import { Moon, Sun } from "lucide-react";
import { cn } from "@/lib/cn";
import { useTheme } from "./useTheme";

interface ThemeToggleProps {
  className?: string;
}

type Icon = "moon" | "sun";

// The icon leaving rotates out before the new one rotates in (the animations'
// length, index.css).
const SWAP_MS = 250;

export function ThemeToggle({ className }: ThemeToggleProps) {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const looksDark = theme === "dark" || (theme === "system" && resolvedTheme === "dark");
  const wanted: Icon = looksDark ? "moon" : "sun";
  const [shown, setShown] = useState<Icon>(wanted);
  // The icon the window opened with appears without animation.
  const [swapped, setSwapped] = useState(false);
  const leaving = shown !== wanted;

  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => {
      setShown(wanted);
      setSwapped(true);
    }, SWAP_MS);
    return () => clearTimeout(timer);
  }, [leaving, wanted]);

  return (
    <button
      type="button"
      aria-label="Toggle theme"
      tabIndex={-1}
      onClick={() => setTheme(looksDark ? "light" : "dark")}
      className={cn(
        "relative flex h-full w-[46px] items-center justify-center overflow-hidden text-foreground/80",
        "hover:bg-foreground/[0.08] active:bg-foreground/[0.12]",
        className,
      )}
    >
      <span key={shown} data-icon={shown} className={cn("flex", leaving ? "animate-icon-out" : swapped && "animate-icon-in")}>
        {shown === "moon" ? <Moon size={15} /> : <Sun size={15} />}
      </span>
    </button>
  );
}
