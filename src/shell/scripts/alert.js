// The page's alert becomes the native message box; it does not wait for the box.
(() => {
  "use strict";
  if (!window.__ZELT__) return;
  const invoke = window.__ZELT__.invoke;
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: message === undefined ? "" : String(message) }).catch(() => {});
  };
})();
