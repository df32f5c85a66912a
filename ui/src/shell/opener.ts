import { invokeCommand } from "./invoke";

// Hands the address to the system's handler (or the named installed application).
export async function openExternalUrl(url: string, withApp?: string): Promise<void> {
  await invokeCommand("plugin:opener|open_url", { url, with: withApp });
}
