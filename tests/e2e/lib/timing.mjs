// How long a test waits for something it expects to happen. CI runs the
// window on two shared cores, where a lazy page or a restart can take tens of
// seconds; a passing wait returns as soon as its condition holds, so a long
// bound costs nothing. ZELT_E2E_TIMEOUT (milliseconds) overrides it.
export const TIMEOUT = Number(process.env.ZELT_E2E_TIMEOUT) || 60_000;
