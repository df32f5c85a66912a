import { invokeCommand } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

function frozen<T>(options: T): T {
  return typeof options === "object" && options !== null ? Object.freeze(options) : options;
}

// The chosen path, a list of paths when several may be chosen, or null when cancelled.
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand("plugin:dialog|open", { options: frozen(options) });
}

// The chosen path, or null when cancelled.
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand("plugin:dialog|save", { options: frozen(options) });
}
