// The page's side of the bridge: one global through which the interface reaches
// the back-end's commands and the shell's operations. Injected at document start
// into the top frame; the shell fills in the origin and the request token.
(() => {
  "use strict";
  if (window.__ZELT__) return;
  if (window.location.origin !== "__ZELT_ORIGIN__") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zelt;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const TOKEN = "__ZELT_TOKEN__";

  const callbacks = new Map();
  let nextCallback = 1;
  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (value) => {
      if (once) callbacks.delete(id);
      if (typeof callback === "function") callback(value);
    });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function errorText(error) {
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function invoke(cmd, args = {}, options) {
    let message;
    try {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      message = {
        token: TOKEN,
        cmd: String(cmd),
        raw,
        args: raw ? "{}" : JSON.stringify(args === undefined ? {} : args),
        options: options === undefined ? null : JSON.stringify(options),
      };
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(message).then(
      (answer) => (typeof answer === "string" ? JSON.parse(answer) : null),
      (error) => {
        throw errorText(error);
      },
    );
  }

  class Channel {
    #onmessage = () => {};
    constructor(onmessage) {
      this.id = transformCallback((message) => this.#onmessage(message));
      if (typeof onmessage === "function") this.#onmessage = onmessage;
    }
    set onmessage(handler) {
      this.#onmessage = typeof handler === "function" ? handler : () => {};
    }
    get onmessage() {
      return this.#onmessage;
    }
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  // event name -> Map(callback id -> handler)
  const listeners = new Map();
  async function listen(event, handler, options) {
    const id = transformCallback(handler);
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    try {
      await invoke("plugin:event|listen", { event, target: options && options.target, handler: id });
    } catch (e) {
      forget(event, id);
      throw e;
    }
    return () => unlisten(event, id);
  }
  function forget(event, id) {
    const set = listeners.get(event);
    if (set) {
      set.delete(id);
      if (set.size === 0) listeners.delete(event);
    }
    unregisterCallback(id);
  }
  function unlisten(event, id) {
    if (!listeners.has(event) || !listeners.get(event).has(id)) return Promise.resolve();
    forget(event, id);
    return invoke("plugin:event|unlisten", { event, eventId: id });
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }
  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target, event, payload });
  }

  // The shell calls this with a batch: ["event", name, payload] and
  // ["channel", id, message] items, in the order they were sent.
  function deliver(batch) {
    for (const [kind, key, value] of batch) {
      try {
        if (kind === "event") {
          const set = listeners.get(key);
          if (!set) continue;
          for (const [id, handler] of [...set]) handler({ event: key, id, payload: value });
        } else if (kind === "channel") {
          const callback = callbacks.get(key);
          if (callback) callback(value);
        }
      } catch (e) {
        console.error(e);
      }
    }
  }

  const windowApi = {};
  for (const op of ["minimize", "toggle_maximize", "close", "start_dragging", "is_maximized", "center"]) {
    windowApi[op.replace(/_(\w)/g, (_, c) => c.toUpperCase())] = () => invoke(`plugin:window|${op}`, { label: "main" });
  }

  Object.defineProperty(window, "__ZELT__", {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      Channel,
      event: Object.freeze({ listen, unlisten, emit, emitTo }),
      dialog: Object.freeze({
        open: (options = {}) => invoke("plugin:dialog|open", { options }),
        save: (options = {}) => invoke("plugin:dialog|save", { options }),
        message: (message, options = {}) => invoke("plugin:dialog|message", { ...options, message: String(message) }),
      }),
      opener: Object.freeze({
        openUrl: (url, withApp) => invoke("plugin:opener|open_url", { url, with: withApp }),
        revealItemInDir: (path) => invoke("plugin:opener|reveal_item_in_dir", { path }),
      }),
      window: Object.freeze(windowApi),
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
