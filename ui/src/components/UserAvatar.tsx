import { cn } from "@/lib/cn";
import { initialOf } from "@/lib/displayName";
import type { LevelTier } from "@/progress/levels";
import { TIER_GRADIENT } from "./tierStyle";

interface UserAvatarProps {
  name: string;
  /** a data URL, or nothing to draw the name's first character */
  picture?: string | null;
  tier: LevelTier;
  className?: string;
}

export function UserAvatar({ name, picture, tier, className }: UserAvatarProps) {
  if (picture) return <img src={picture} alt={name} className={cn("rounded-full object-cover", className)} data-testid="avatar-picture" />;
  return (
    <span
      aria-label={name}
      className={cn("flex items-center justify-center rounded-full font-bold text-white", TIER_GRADIENT[tier], className)}
      data-testid="avatar-initial"
    >
      {initialOf(name)}
    </span>
  );
}
