import type { ReactNode } from "react";
import { Button } from "@/components/Button";
import { Card, CardContent } from "@/components/Card";
import { cn } from "@/lib/cn";
import { bandFor, BAND_TEXT_CLASS, resultBarClass, type ResultBand } from "./presentation";
import { roundPercentage } from "./roundXp";
import { ShareBar } from "./TrainingFrame";

/** What a finished round shows: right answers of all, its best run and the XP it gave. */
export interface RoundTally {
  right: number;
  total: number;
  bestStreak: number;
  xp: number;
}

export interface RoundResultLabels {
  right: string;
  bestStreak: string;
  xp: string;
  playAgain: ReactNode;
  home: string;
}

/** The end of a training round: its band, the three figures, and the ways on. */
export function RoundResultCard({
  tally,
  bands,
  titleOf,
  subtitle,
  labels,
  onPlayAgain,
  playAgainDisabled,
  onHome,
}: {
  tally: RoundTally;
  bands: readonly (ResultBand & { from: number })[];
  titleOf: (band: ResultBand) => string;
  subtitle: ReactNode;
  labels: RoundResultLabels;
  onPlayAgain: () => void;
  playAgainDisabled?: boolean;
  onHome: () => void;
}) {
  const percentage = roundPercentage(tally.right, tally.total);
  const band = bandFor(percentage, bands);
  const figures = [
    { value: `${tally.right}/${tally.total}`, label: labels.right, className: BAND_TEXT_CLASS[band.colour] },
    { value: tally.bestStreak, label: labels.bestStreak },
    { value: `+${tally.xp}`, label: labels.xp, className: "text-primary" },
  ];
  return (
    <Card data-testid="result-card" className="overflow-hidden">
      <CardContent className="flex flex-col items-center gap-5 p-5 pt-6 text-center sm:p-8">
        <div className="text-5xl" aria-hidden="true">
          {band.emoji}
        </div>
        <div className="flex flex-col gap-1">
          <h2 data-testid="result-title" className={cn("text-2xl font-bold", BAND_TEXT_CLASS[band.colour])}>
            {titleOf(band)}
          </h2>
          <p className="text-sm text-muted-foreground">{subtitle}</p>
        </div>
        <div className="grid w-full grid-cols-3 gap-2 sm:gap-4">
          {figures.map((figure) => (
            <div key={figure.label} className="flex min-w-0 flex-col items-center gap-1 rounded-lg bg-secondary/60 px-1 py-3">
              <span dir="ltr" className={cn("text-xl font-bold tabular-nums sm:text-2xl", figure.className)}>
                {figure.value}
              </span>
              <span className="text-xs text-muted-foreground">{figure.label}</span>
            </div>
          ))}
        </div>
        <ShareBar share={percentage / 100} className={resultBarClass(percentage)} />
        <div className="flex w-full flex-col gap-2 sm:flex-row sm:justify-center">
          <Button onClick={onPlayAgain} disabled={playAgainDisabled}>
            {labels.playAgain}
          </Button>
          <Button variant="outline" onClick={onHome}>
            {labels.home}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
