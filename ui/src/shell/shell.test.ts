import { afterEach, describe, expect, it, vi } from "vitest";
import { openFileDialog, saveFileDialog } from "./dialog";
import { Channel, listen } from "./events";
import { invokeCommand } from "./invoke";
import { NO_BRIDGE_TEXT, type ZeltBridge } from "./bridge";
import { openExternalUrl } from "./opener";
import { isWindowMaximized, onWindowResized } from "./window";

function fakeBridge(answer: (name: string, args: unknown) => Promise<unknown>) {
  const invoke = vi.fn((name: string, args?: unknown) => answer(name, args));
  const handlers = new Map<string, (e: unknown) => void>();
  const b = {
    invoke,
    transformCallback: vi.fn(),
    Channel: class {
      id = 7;
      onmessage = () => {};
      toJSON() {
        return "__CHANNEL__:7";
      }
    },
    event: {
      listen: vi.fn(async (event: string, handler: (e: unknown) => void) => {
        handlers.set(event, handler);
        return async () => void handlers.delete(event);
      }),
      emit: vi.fn(async () => {}),
    },
  } as unknown as ZeltBridge;
  window.__ZELT__ = b;
  return { invoke, handlers };
}

afterEach(() => {
  delete window.__ZELT__;
});

describe("shell calls", () => {
  it("reject with a plain text when the page runs outside the window", async () => {
    await expect(invokeCommand("greet", { name: "x" })).rejects.toBe(NO_BRIDGE_TEXT);
  });

  it("pass the back-end's rejection through unchanged", async () => {
    fakeBridge(() => Promise.reject("Scan timeout. Please try again later."));
    await expect(invokeCommand("scan_url", { url: "https://x" })).rejects.toBe("Scan timeout. Please try again later.");
  });

  it("send each operation under its name with its argument object", async () => {
    const { invoke } = fakeBridge(async () => null);
    const filters = [{ name: "Images", extensions: ["png"] }];
    await openFileDialog({ multiple: false, filters });
    await saveFileDialog({ defaultPath: "clean.png" });
    await openExternalUrl("https://example.com");
    await invokeCommand("greet", { name: "Ada" });
    expect(invoke.mock.calls).toEqual([
      ["plugin:dialog|open", { options: { multiple: false, filters } }, undefined],
      ["plugin:dialog|save", { options: { defaultPath: "clean.png" } }, undefined],
      ["plugin:opener|open_url", { url: "https://example.com", with: undefined }, undefined],
      ["greet", { name: "Ada" }, undefined],
    ]);
  });

  it("type-check command names and their arguments", async () => {
    fakeBridge(async () => null);
    const calls = [
      // @ts-expect-error a misspelt command is no command
      () => invokeCommand("scan_ulr", { url: "https://x" }),
      // @ts-expect-error the argument keys are the back-end's
      () => invokeCommand("scan_file", { path: "/tmp/a" }),
      // @ts-expect-error every argument is required
      () => invokeCommand("strip_image_metadata", { path: "/tmp/a" }),
    ];
    expect(calls).toHaveLength(3);
  });

  it("freeze the dialog options they are given", async () => {
    fakeBridge(async () => "/tmp/a.png");
    const options = { multiple: false };
    await expect(openFileDialog(options)).resolves.toBe("/tmp/a.png");
    expect(Object.isFrozen(options)).toBe(true);
  });

  it("hand resize payloads to the handler and stop on unlisten", async () => {
    const { handlers } = fakeBridge(async () => true);
    const sizes: unknown[] = [];
    const stop = await onWindowResized((s) => sizes.push(s));
    handlers.get("zelt://resize")?.({ event: "zelt://resize", id: 1, payload: { width: 900, height: 700 } });
    stop();
    await Promise.resolve();
    expect(sizes).toEqual([{ width: 900, height: 700 }]);
    expect(handlers.has("zelt://resize")).toBe(false);
    await expect(isWindowMaximized()).resolves.toBe(true);
  });

  it("serialise a channel to its reference", async () => {
    fakeBridge(async () => null);
    expect(JSON.stringify({ onChunk: new Channel<string>() })).toBe('{"onChunk":"__CHANNEL__:7"}');
    await expect(listen("x", () => {})).resolves.toBeTypeOf("function");
  });
});
