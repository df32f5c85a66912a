import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { Card, CardContent } from "@/components/Card";

export interface WelcomePoint {
  Icon: LucideIcon;
  text: string;
}

/**
 * The first screen of a training page: its picture, title and promise, what a
 * round holds, then whatever the page lets the player choose, then its buttons.
 */
export function TrainingWelcome({
  art,
  title,
  subtitle,
  badge,
  points,
  children,
  actions,
}: {
  art: ReactNode;
  title: string;
  subtitle: string;
  badge?: ReactNode;
  points: readonly WelcomePoint[];
  children?: ReactNode;
  actions: ReactNode;
}) {
  return (
    <Card>
      <CardContent className="flex flex-col items-center gap-5 p-5 pt-8 text-center sm:p-8">
        {art}
        <div className="flex flex-col gap-1">
          <h1 className="text-3xl font-bold">{title}</h1>
          <p className="text-muted-foreground">{subtitle}</p>
        </div>
        {badge}
        <ul className="flex w-full max-w-sm flex-col gap-2 text-start text-sm">
          {points.map(({ Icon, text }) => (
            <li key={text} className="flex items-center gap-2 rounded-lg bg-secondary/60 px-3 py-2">
              <Icon className="h-4 w-4 shrink-0 text-primary" aria-hidden="true" />
              <span>{text}</span>
            </li>
          ))}
        </ul>
        {children}
        <div className="flex w-full flex-col gap-2 sm:flex-row sm:justify-center">{actions}</div>
      </CardContent>
    </Card>
  );
}

/** The welcome picture of a page drawn as one large emoji. */
export function WelcomeEmoji({ emoji }: { emoji: string }) {
  return (
    <div className="text-6xl" aria-hidden="true">
      {emoji}
    </div>
  );
}
