import { bridge } from "./bridge";
import type { CommandAnswer, CommandArgs, CommandName, ShellOperation } from "./commands";

/**
 * The one way a page reaches a back-end command or a shell operation. The
 * bridge's promise is returned as it is: rejections carry the plain error text.
 */
export function invokeCommand<N extends CommandName>(name: N, args: CommandArgs<N>): Promise<CommandAnswer<N>>;
export function invokeCommand<T>(name: ShellOperation, args?: Record<string, unknown>, options?: unknown): Promise<T>;
export function invokeCommand(name: string, args: object = {}, options?: unknown): Promise<unknown> {
  let b;
  try {
    b = bridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return b.invoke(name, args, options);
}
