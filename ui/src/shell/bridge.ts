// The page global the shell injects at document start. Absent outside the
// application window (unit tests, a plain browser), so nothing here touches it
// at import time.

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellChannel<T> {
  id: number;
  onmessage: (message: T) => void;
  toJSON(): string;
}

export interface ZeltBridge {
  invoke(name: string, args?: unknown, options?: unknown): Promise<unknown>;
  transformCallback(callback: (value: unknown) => void, once?: boolean): number;
  Channel: new <T>(onmessage?: (message: T) => void) => ShellChannel<T>;
  event: {
    listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => Promise<void>>;
    emit(event: string, payload?: unknown): Promise<void>;
  };
}

declare global {
  interface Window {
    __ZELT__?: ZeltBridge;
  }
}

export const NO_BRIDGE_TEXT = "the application's bridge is not available";

export function bridge(): ZeltBridge {
  const b = typeof window === "undefined" ? undefined : window.__ZELT__;
  if (!b) throw NO_BRIDGE_TEXT;
  return b;
}
