import { bridge, type ShellChannel, type ShellEvent } from "./bridge";

export type { ShellEvent } from "./bridge";

// Resolves to the function that stops listening.
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  const unlisten = await bridge().event.listen<T>(event, handler);
  return () => {
    void unlisten();
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return bridge().event.emit(event, payload);
}

// A stream a command feeds; pass it as an argument, it serialises to the
// channel reference the back-end reads.
export class Channel<T> {
  readonly #inner: ShellChannel<T>;
  constructor(onmessage?: (message: T) => void) {
    this.#inner = new (bridge().Channel)<T>(onmessage);
  }
  get id(): number {
    return this.#inner.id;
  }
  set onmessage(handler: (message: T) => void) {
    this.#inner.onmessage = handler;
  }
  get onmessage(): (message: T) => void {
    return this.#inner.onmessage;
  }
  toJSON(): string {
    return this.#inner.toJSON();
  }
}
