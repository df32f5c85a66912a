import { bridge } from "./bridge";

// The one way a page reaches a back-end command or a shell operation. The
// bridge's promise is returned as it is: rejections carry the plain error text.
export function invokeCommand<T>(name: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  let b;
  try {
    b = bridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return b.invoke(name, args, options) as Promise<T>;
}
