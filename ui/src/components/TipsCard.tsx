import { Card } from "./Card";

export interface Tip {
  emoji: string;
  title: string;
  text: string;
}

/** A tool page's card of short tips, two to a row on wider windows. */
export function TipsCard({ heading, tips }: { heading: string; tips: readonly Tip[] }) {
  return (
    <Card className="flex flex-col gap-4 p-5 sm:p-6">
      <h2 className="text-lg font-bold">{heading}</h2>
      <ul className="grid gap-3 sm:grid-cols-2">
        {tips.map((tip) => (
          <li key={tip.title} className="flex gap-3 rounded-xl bg-secondary/40 p-3">
            <span className="text-2xl" aria-hidden>
              {tip.emoji}
            </span>
            <span className="flex flex-col gap-1">
              <span className="font-semibold">{tip.title}</span>
              <span className="text-sm text-muted-foreground">{tip.text}</span>
            </span>
          </li>
        ))}
      </ul>
    </Card>
  );
}
