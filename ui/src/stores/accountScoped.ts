// What stores hold for one account, dropped when the account changes. A store
// registers itself when its module loads, so the account events need not load
// every store (and the services behind them) before the first screen.
const resets = new Set<() => void>();

/** Registers how a store forgets what it holds for the account. */
export function resetOnAccountChange(reset: () => void): void {
  resets.add(reset);
}

/** Forgets everything every loaded store holds for the account. */
export function resetAccountState(): void {
  for (const reset of resets) reset();
}
