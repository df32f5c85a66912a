/** A copy of the rows in random order, kept to at most `count`. */
export function pickRandom<T>(rows: readonly T[], count: number, random: () => number = Math.random): T[] {
  const copy = [...rows];
  // Fisher-Yates: every order equally likely, unlike a sort with a random comparison.
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy.slice(0, Math.max(0, Math.min(count, copy.length)));
}
