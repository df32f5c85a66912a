/**
 * The day's count badge on the buddy's card: green once all three are done.
 * Both looks read at 4.5:1 on the card in either theme.
 */
export function doneBadgeClass(done: number): string {
  return done === 3 ? "bg-success/15 text-success" : "bg-secondary text-secondary-foreground";
}
