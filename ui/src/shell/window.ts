import { listen } from "./events";
import { invokeCommand } from "./invoke";

// Put this attribute on the title bar: a primary-button press on it (or inside
// it, outside its buttons and fields) moves the window, a double press toggles
// maximise. The shell's page script does the work.
export const DRAG_REGION_ATTRIBUTE = "data-zelt-drag-region";

// The event the shell sends to listeners of the window when its size changes.
export const WINDOW_RESIZED_EVENT = "zelt://resize";

export interface WindowSize {
  width: number;
  height: number;
}

const label = { label: "main" };

export async function minimizeWindow(): Promise<void> {
  await invokeCommand("plugin:window|minimize", label);
}

export async function toggleMaximizeWindow(): Promise<void> {
  await invokeCommand("plugin:window|toggle_maximize", label);
}

export async function closeWindow(): Promise<void> {
  await invokeCommand("plugin:window|close", label);
}

export function isWindowMaximized(): Promise<boolean> {
  return invokeCommand<boolean>("plugin:window|is_maximized", label);
}

export function onWindowResized(handler: (size: WindowSize) => void): Promise<() => void> {
  return listen<WindowSize>(WINDOW_RESIZED_EVENT, (e) => handler(e.payload));
}
