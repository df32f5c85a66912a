import { NavLink } from "react-router-dom";
import type { LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";

interface NavItemProps {
  to: string;
  label: string;
  icon: LucideIcon;
  /** active on this exact path only (Home) rather than on it and below */
  end?: boolean;
  onClick?: () => void;
}

export function NavItem({ to, label, icon: Icon, end = false, onClick }: NavItemProps) {
  return (
    <NavLink
      to={to}
      end={end}
      onClick={onClick}
      className={({ isActive }) =>
        cn(
          "group flex items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors",
          isActive ? "bg-primary/10 font-bold text-foreground" : "text-muted-foreground hover:bg-secondary hover:text-foreground",
        )
      }
    >
      {({ isActive }) => (
        <>
          <Icon size={18} aria-hidden className={cn("shrink-0", isActive && "text-primary")} />
          <span className="min-w-0 flex-1 truncate">{label}</span>
          {isActive && <span aria-hidden className="size-1.5 shrink-0 rounded-full bg-primary" data-testid="nav-active-dot" />}
        </>
      )}
    </NavLink>
  );
}
