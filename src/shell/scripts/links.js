// Links meant for a new window (target "_blank", or Ctrl/Shift-click) to web,
// mail and phone addresses go to the system's handler when the user clicked
// them; a click made by a script opens nothing outside; everything else
// navigates as usual.
(() => {
  "use strict";
  if (!window.__ZELT__) return;
  const invoke = window.__ZELT__.invoke;
  const EXTERNAL = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((el) => el instanceof Element && el.tagName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!EXTERNAL.includes(url.protocol)) return;
    e.preventDefault();
    if (!e.isTrusted) return;
    invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
