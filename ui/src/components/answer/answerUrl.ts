// The one rule for every address an answer carries (links and images).

const KEPT_SCHEME = /^(https?|ircs?|mailto|xmpp)$/i;

/** Relative addresses and http, https, mailto, irc, ircs and xmpp stay; any other becomes empty. */
export function answerUrlTransform(address: string): string {
  const colon = address.indexOf(":");
  if (colon < 0) return address;
  // A colon after the path, query or fragment has begun names no scheme.
  for (const mark of ["/", "?", "#"]) {
    const at = address.indexOf(mark);
    if (at >= 0 && at < colon) return address;
  }
  return KEPT_SCHEME.test(address.slice(0, colon)) ? address : "";
}
