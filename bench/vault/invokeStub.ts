// Stands in for the page's bridge: every command goes to the running window.
type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

export function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const invoke = (globalThis as { __benchInvoke?: Invoke }).__benchInvoke;
  if (!invoke) return Promise.reject("the bench has not connected the window");
  return invoke(name, args) as Promise<T>;
}
