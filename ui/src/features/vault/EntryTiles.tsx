import { useTranslation } from "react-i18next";
import { Check, Copy, Eye, EyeOff, Lock, Trash2, User } from "lucide-react";
import type { CardSecret, ListedVaultEntry } from "@/services/vault";
import { cn } from "@/lib/cn";
import { cardGradient, detectCardBrand, groupStoredNumber } from "./cardRules";
import { findService } from "./serviceCatalogue";
import { ServiceIcon } from "./ServiceIcon";

const iconButton =
  "flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-muted-foreground transition-colors hover:bg-secondary hover:text-foreground";

/**
 * Why the unlocked master password did not open a tile's secret: the entry was
 * saved under another password, or the vault itself moved to a new one elsewhere.
 */
export type Unopenable = "savedUnderAnother" | "vaultMoved";

export interface LoginTileProps {
  entry: ListedVaultEntry;
  /** the decrypted password while the tile is revealed */
  shownPassword: string | null;
  copied: "user" | "pass" | null;
  /** the unlocked master password did not open it */
  unopenable?: Unopenable | null;
  onReveal: () => void;
  onCopyPassword: () => void;
  onCopyUser: () => void;
  onDelete: () => void;
}

/** Says on the tile that its secret does not open with the unlocked master password. */
function DoesNotOpen({ why, onCard = false }: { why: Unopenable; onCard?: boolean }) {
  const { t } = useTranslation("vault");
  return (
    <p
      role="alert"
      className={cn(
        "rounded-lg px-3 py-2 text-sm font-semibold",
        onCard ? "bg-black/55 text-white" : "border border-red-500/40 bg-red-500/10 text-red-700 dark:text-red-300",
      )}
      data-testid="entry-does-not-open"
    >
      {t(why === "vaultMoved" ? "vaultMovedElsewhere" : "entryDoesNotOpen")}
    </p>
  );
}

export function LoginTile({
  entry,
  shownPassword,
  copied,
  unopenable = null,
  onReveal,
  onCopyPassword,
  onCopyUser,
  onDelete,
}: LoginTileProps) {
  const { t } = useTranslation(["vault", "common"]);
  const service = findService(entry.serviceId);
  const revealed = shownPassword !== null;
  return (
    <div
      role="listitem"
      className="flex min-w-0 flex-col gap-3 rounded-2xl border bg-card p-4 shadow-sm"
      data-testid="login-tile"
      data-entry-id={entry.id}
    >
      <div className="flex min-w-0 items-center gap-3">
        {service ? (
          <ServiceIcon service={service} />
        ) : (
          <span
            aria-hidden
            className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-lg font-bold text-primary"
          >
            {entry.name.charAt(0).toUpperCase()}
          </span>
        )}
        <div className="min-w-0 flex-1">
          <p className="truncate font-semibold" dir="auto">
            {entry.name}
          </p>
          <p className="truncate text-sm text-muted-foreground" dir="auto">
            {entry.username}
          </p>
          {entry.domain && (
            <p className="truncate text-xs text-muted-foreground" dir="ltr">
              {entry.domain}
            </p>
          )}
        </div>
      </div>
      <p className="flex min-w-0 items-center gap-2 rounded-lg bg-secondary/50 px-3 py-2 font-mono text-sm" dir="ltr">
        <Lock size={14} className="shrink-0 text-muted-foreground" aria-hidden />
        <span className="min-w-0 break-all" data-testid="login-password">
          {revealed ? shownPassword : "••••••••••••"}
        </span>
      </p>
      {unopenable && <DoesNotOpen why={unopenable} />}
      <div className="flex items-center gap-1">
        <button
          type="button"
          className={iconButton}
          onClick={onReveal}
          aria-label={revealed ? t("hide") : t("show")}
          title={revealed ? t("hide") : t("show")}
          data-testid="reveal-password"
        >
          {revealed ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
        </button>
        <button
          type="button"
          className={iconButton}
          onClick={onCopyPassword}
          aria-label={`${t("common:copy")}: ${t("passwordLabel")}`}
          title={`${t("common:copy")}: ${t("passwordLabel")}`}
          data-testid="copy-password"
        >
          {copied === "pass" ? <Check size={16} className="text-emerald-500" aria-hidden /> : <Copy size={16} aria-hidden />}
        </button>
        <button
          type="button"
          className={iconButton}
          onClick={onCopyUser}
          aria-label={`${t("common:copy")}: ${t("usernameOrEmail")}`}
          title={`${t("common:copy")}: ${t("usernameOrEmail")}`}
          data-testid="copy-username"
        >
          {copied === "user" ? <Check size={16} className="text-emerald-500" aria-hidden /> : <User size={16} aria-hidden />}
        </button>
        <span className="flex-1" />
        <button
          type="button"
          className={cn(iconButton, "hover:bg-destructive/10 hover:text-destructive")}
          onClick={onDelete}
          aria-label={t("common:delete")}
          title={t("common:delete")}
          data-testid="delete-entry"
        >
          <Trash2 size={16} aria-hidden />
        </button>
      </div>
    </div>
  );
}

export interface CardTileProps {
  entry: ListedVaultEntry;
  /** the decrypted details, once they have been decrypted */
  secret: CardSecret | undefined;
  revealed: boolean;
  copied: boolean;
  /** the unlocked master password did not open it */
  unopenable?: Unopenable | null;
  onToggle: () => void;
  onCopy: () => void;
  onDelete: () => void;
}

export function CardTile({ entry, secret, revealed, copied, unopenable = null, onToggle, onCopy, onDelete }: CardTileProps) {
  const { t } = useTranslation(["vault", "common"]);
  const brand = detectCardBrand(secret?.cardNumber ?? "");
  const open = revealed && secret !== undefined;
  return (
    <div
      role="listitem"
      className="flex min-w-0 flex-col gap-3 rounded-2xl p-4 text-white shadow-lg"
      style={{ background: cardGradient(brand) }}
      data-testid="card-tile"
      data-entry-id={entry.id}
      data-brand={brand.name}
    >
      <div className="flex items-center justify-between gap-2">
        <span className="min-w-0 truncate rounded-full bg-white/20 px-3 py-1 text-sm font-semibold" dir="auto">
          <span aria-hidden>{brand.emoji} </span>
          {entry.name || brand.name}
        </span>
        <span className="shrink-0 text-lg font-extrabold italic tracking-wider" dir="ltr">
          {brand.logo}
        </span>
      </div>
      <span aria-hidden className="h-7 w-10 rounded-md bg-gradient-to-br from-yellow-200 to-yellow-500 shadow-inner" />
      {unopenable && <DoesNotOpen why={unopenable} onCard />}
      <div>
        <p className="text-xs uppercase text-white/75">{t("cardNumber")}</p>
        <p className="font-mono text-lg tracking-wider" dir="ltr" data-testid="card-number">
          {open ? groupStoredNumber(secret.cardNumber) : "•••• •••• •••• ••••"}
        </p>
      </div>
      <div className="grid grid-cols-3 gap-2 text-sm">
        <div className="min-w-0">
          <p className="text-xs text-white/75">{t("yourName")}</p>
          <p className="truncate font-semibold" dir="auto" data-testid="card-holder">
            {open ? secret.cardholderName : "••••••••"}
          </p>
        </div>
        <div className="min-w-0">
          <p className="text-xs text-white/75">{t("expires")}</p>
          <p className="font-mono font-semibold" dir="ltr" data-testid="card-expiry">
            {open ? secret.expiry : "••/••"}
          </p>
        </div>
        <div className="min-w-0">
          <p className="text-xs text-white/75">{t("secret")}</p>
          <p className="font-mono font-semibold" dir="ltr" data-testid="card-cvv">
            {open ? "•".repeat(secret.cvv.length) : "•••"}
          </p>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          onClick={onToggle}
          className="flex items-center gap-1.5 rounded-lg bg-white/20 px-3 py-1.5 text-sm font-semibold hover:bg-white/30"
          data-testid="toggle-card"
        >
          {open ? <EyeOff size={14} aria-hidden /> : <Eye size={14} aria-hidden />}
          {open ? t("hide") : t("show")}
        </button>
        {open && (
          <button
            type="button"
            onClick={onCopy}
            className="flex items-center gap-1.5 rounded-lg bg-white/20 px-3 py-1.5 text-sm font-semibold hover:bg-white/30"
            data-testid="copy-card-number"
          >
            {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
            {copied ? t("common:copied") : t("common:copy")}
          </button>
        )}
        <span className="flex-1" />
        <button
          type="button"
          onClick={onDelete}
          className="flex h-8 w-8 items-center justify-center rounded-lg bg-white/20 hover:bg-red-500/70"
          aria-label={t("common:delete")}
          title={t("common:delete")}
          data-testid="delete-entry"
        >
          <Trash2 size={14} aria-hidden />
        </button>
      </div>
    </div>
  );
}
