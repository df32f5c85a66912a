import { AnimatePresence, motion } from "motion/react";
import { Moon, Sun } from "lucide-react";
import { cn } from "@/lib/cn";
import { useTheme } from "./useTheme";

interface ThemeToggleProps {
  className?: string;
}

export function ThemeToggle({ className }: ThemeToggleProps) {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const looksDark = theme === "dark" || (theme === "system" && resolvedTheme === "dark");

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
      <AnimatePresence mode="wait" initial={false}>
        <motion.span
          key={looksDark ? "moon" : "sun"}
          data-icon={looksDark ? "moon" : "sun"}
          initial={{ y: -20, rotate: 90, opacity: 0 }}
          animate={{ y: 0, rotate: 0, opacity: 1 }}
          exit={{ y: 20, rotate: -90, opacity: 0 }}
          transition={{ duration: 0.25 }}
          className="flex"
        >
          {looksDark ? <Moon size={15} /> : <Sun size={15} />}
        </motion.span>
      </AnimatePresence>
    </button>
  );
}
