import { Globe } from "lucide-react";
import { glyphColour, type CatalogueService } from "./serviceCatalogue";

/** A catalogue service's mark on its brand colour; a neutral globe where the icon set has none. */
export function ServiceIcon({ service, size = 40 }: { service: CatalogueService; size?: number }) {
  const { icon } = service;
  if (!icon) {
    return (
      <span
        aria-hidden
        style={{ width: size, height: size }}
        className="flex shrink-0 items-center justify-center rounded-xl bg-slate-600 text-white"
      >
        <Globe size={size * 0.55} />
      </span>
    );
  }
  return (
    <span
      aria-hidden
      style={{ width: size, height: size, background: `#${icon.hex}` }}
      className="flex shrink-0 items-center justify-center rounded-xl ring-1 ring-black/10 dark:ring-white/15"
    >
      <svg viewBox="0 0 24 24" width={size * 0.55} height={size * 0.55} fill={glyphColour(icon.hex)}>
        <path d={icon.path} />
      </svg>
    </span>
  );
}
