/**
 * Of requests started one after another and answering in any order, only the
 * latest may deliver: each start makes earlier tickets stale.
 */
export function createLatestGate() {
  let latest = 0;
  return {
    start(): { isLatest: () => boolean } {
      const ticket = ++latest;
      return { isLatest: () => ticket === latest };
    },
    /** Makes every ticket stale, as when the card that asked goes away. */
    cancel(): void {
      latest++;
    },
  };
}
