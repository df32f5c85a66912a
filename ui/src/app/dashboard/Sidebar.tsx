import { LogOut, Lock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { BOTTOM_LINKS, HOME_LINK, NAV_GROUPS, TOP_LINKS } from "../navigation";
import { NavItem } from "./NavItem";

interface SidebarProps {
  /** called after Home, Ask Rivo or a tool link is chosen (the drawer closes then) */
  onNavigate?: () => void;
  onLogOut: () => void;
  loggingOut: boolean;
}

export function Sidebar({ onNavigate, onLogOut, loggingOut }: SidebarProps) {
  const { t } = useTranslation("nav");
  return (
    <nav aria-label="ZELT" className="flex h-full min-h-0 flex-col">
      <div className="flex flex-col items-center gap-1 px-4 pt-5 pb-3">
        <img src="/icon.png" alt="" width={44} height={44} title={t("productLongName")} className="size-11" />
        <span className="font-cyber text-sm font-bold tracking-[0.4em] text-foreground">ZELT</span>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
        <div className="flex flex-col gap-0.5">
          <NavItem to={HOME_LINK.to} label={t(HOME_LINK.label)} icon={HOME_LINK.icon} end onClick={onNavigate} />
          {TOP_LINKS.map((link) => (
            <NavItem key={link.to} to={link.to} label={t(link.label)} icon={link.icon} onClick={onNavigate} />
          ))}
        </div>
        {NAV_GROUPS.map((group) => (
          <div key={group.heading} className="mt-4">
            <p className="px-3 pb-1 text-[11px] font-semibold tracking-wide text-muted-foreground/80 uppercase">{t(group.heading)}</p>
            <div className="flex flex-col gap-0.5">
              {group.links.map((link) => (
                <NavItem key={link.to} to={link.to} label={t(link.label)} icon={link.icon} onClick={onNavigate} />
              ))}
            </div>
          </div>
        ))}
        <hr className="my-4 border-border" />
        <div className="flex flex-col gap-0.5">
          {/* The drawer stays open over these pages. */}
          {BOTTOM_LINKS.map((link) => (
            <NavItem key={link.to} to={link.to} label={t(link.label)} icon={link.icon} />
          ))}
          <button
            type="button"
            onClick={onLogOut}
            disabled={loggingOut}
            className="flex items-center gap-3 rounded-lg px-3 py-2 text-start text-sm text-muted-foreground transition-colors hover:bg-destructive/10 hover:text-destructive disabled:opacity-50"
          >
            <LogOut size={18} aria-hidden className="shrink-0" />
            <span className="min-w-0 flex-1 truncate">{t("logOut")}</span>
          </button>
        </div>
      </div>
      <p className="flex items-center justify-center gap-1.5 border-t border-border px-3 py-3 text-xs text-muted-foreground">
        <Lock size={12} aria-hidden />
        {t("aes256Encrypted")}
      </p>
    </nav>
  );
}
