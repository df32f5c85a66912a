import { invokeCommand } from "./invoke";

// Hands the address to the system's handler (or the named installed application).
export async function openExternalUrl(url: string, withApp?: string): Promise<void> {
  await invokeCommand("plugin:opener|open_url", { url, with: withApp });
}

// Shows the file or folder in the system's file manager.
export async function revealItemInDir(path: string): Promise<void> {
  await invokeCommand("plugin:opener|reveal_item_in_dir", { path });
}
