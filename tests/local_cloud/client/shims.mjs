// The globals of the application's webview that the browser build expects,
// for running it under Node.
import "fake-indexeddb/auto";

class MemoryStorage {
  #items = new Map();
  get length() {
    return this.#items.size;
  }
  key(i) {
    return [...this.#items.keys()][i] ?? null;
  }
  getItem(k) {
    return this.#items.has(k) ? this.#items.get(k) : null;
  }
  setItem(k, v) {
    this.#items.set(String(k), String(v));
  }
  removeItem(k) {
    this.#items.delete(k);
  }
  clear() {
    this.#items.clear();
  }
}

const events = new EventTarget();
globalThis.window = globalThis;
globalThis.self = globalThis;
globalThis.addEventListener = events.addEventListener.bind(events);
globalThis.removeEventListener = events.removeEventListener.bind(events);
globalThis.location = new URL("zelt://localhost/index.html");
Object.defineProperty(globalThis, "navigator", {
  configurable: true,
  value: {
    userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
    onLine: true,
    language: "en-US",
    cookieEnabled: false,
  },
});
globalThis.localStorage = new MemoryStorage();
globalThis.sessionStorage = new MemoryStorage();

// The webview sends the page's origin with every request; so do we, so the
// service's origin rule is exercised as in the window.
const nodeFetch = globalThis.fetch;
globalThis.fetch = (input, init = {}) => {
  const headers = new Headers(init.headers ?? (input instanceof Request ? input.headers : undefined));
  headers.set("Origin", "zelt://localhost");
  return nodeFetch(input, { ...init, headers });
};

// A page's timers end with the page; here an interval (the persistence's
// 800 ms poll, which deleteApp leaves running) must not keep Node alive.
const nodeSetInterval = globalThis.setInterval;
globalThis.setInterval = (...args) => nodeSetInterval(...args).unref();
