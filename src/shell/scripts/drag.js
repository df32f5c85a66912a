// Elements marked with the drag-region attribute move the frameless window:
// a primary-button press starts the move, a double press toggles maximise.
// Controls inside a region keep their own clicks.
(() => {
  "use strict";
  if (!window.__ZELT__) return;
  const invoke = window.__ZELT__.invoke;
  const ATTRIBUTE = "data-zelt-drag-region";
  const CONTROLS = "button, a[href], input, select, textarea, [contenteditable], [role=button], [role=menuitem]";
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    for (const el of e.composedPath()) {
      if (!(el instanceof Element)) continue;
      if (el.hasAttribute(ATTRIBUTE)) {
        e.preventDefault();
        const op = e.detail === 2 ? "toggle_maximize" : "start_dragging";
        invoke(`plugin:window|${op}`, { label: "main" }).catch(() => {});
        return;
      }
      if (el.matches(CONTROLS)) return;
    }
  });
})();
