// A page script (for executeAsyncScript) that calls `answer(now)` with the time
// of the first frame that shows the sign-in form, noted by the page itself, so
// a driver polling for the form (200 ms apart) adds nothing to either side. The
// moment is kept on the page: asking again answers the same frame.
export function formDrawnScript(answer) {
  return `
  const done = arguments[arguments.length - 1];
  const answer = ${answer};
  const found = () => document.querySelector('form input[name="email"]');
  if (window.__zeltFormDrawnAt !== undefined) return answer(window.__zeltFormDrawnAt);
  const frame = () => requestAnimationFrame((now) => answer((window.__zeltFormDrawnAt = now)));
  if (found()) return frame();
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    frame();
  });
  observer.observe(document, { childList: true, subtree: true });
`;
}
