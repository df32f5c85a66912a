import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MermaidChart } from "./MermaidChart";

// Each render call is held until the test settles it, so arrival order is the test's to choose.
interface Call {
  source: string;
  resolve: (svg: string) => void;
  reject: (error: Error) => void;
}
const calls = vi.hoisted(() => [] as Call[]);
vi.mock("./mermaidRenderer", () => ({
  freshDiagramId: () => "mermaid-test",
  renderDiagram: (_id: string, source: string) => new Promise<string>((resolve, reject) => calls.push({ source, resolve, reject })),
}));
const invokeCommand = vi.hoisted(() => vi.fn());
vi.mock("@/shell/invoke", () => ({ invokeCommand }));

const area = () => screen.getByTestId("mermaid-area");
const settle = async (call: Call, svg?: string) =>
  act(async () => (svg === undefined ? call.reject(new Error("Parse error")) : call.resolve(svg)));
// A streaming source waits out its 500 ms pause, then for the window to be idle.
async function stillAndIdle() {
  await act(async () => vi.advanceTimersByTime(500));
  await act(async () => vi.advanceTimersByTime(100));
}
const svg = (label: string) => `<svg viewBox="0 0 100 50"><text>${label}</text></svg>`;

beforeEach(() => {
  calls.length = 0;
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.stubGlobal("alert", vi.fn());
  invokeCommand.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("MermaidChart drawing", () => {
  it("while streaming draws only after the source has been still for 500 ms, and once as the answer ends", async () => {
    const { rerender } = render(<MermaidChart chart="flowchart LR" isStreaming />);
    expect(screen.getByText("Building diagram structure...")).toBeTruthy();
    for (const grown of ["flowchart LR\n A", "flowchart LR\n A-->", "flowchart LR\n A-->B"]) {
      rerender(<MermaidChart chart={grown} isStreaming />);
      await act(async () => vi.advanceTimersByTime(300));
    }
    expect(calls).toHaveLength(0);
    // Still for 500 ms, then drawn once the window is idle.
    await stillAndIdle();
    expect(calls.map((c) => c.source)).toEqual(["flowchart LR\n A-->B"]);
    await settle(calls[0], svg("drawn"));

    // The answer ends with the diagram as drawn: the same picture is not drawn again.
    rerender(<MermaidChart chart={"flowchart LR\n A-->B"} />);
    await stillAndIdle();
    expect(calls).toHaveLength(1);
    expect(area().textContent).toBe("drawn");
  });

  it("draws nothing for a streaming source under 10 characters", async () => {
    render(<MermaidChart chart="graph" isStreaming />);
    await act(async () => vi.advanceTimersByTime(600));
    expect(calls).toHaveLength(0);
  });

  it("lets only the newest attempt change the drawing", async () => {
    const { rerender } = render(<MermaidChart chart="flowchart LR\n A" />);
    rerender(<MermaidChart chart="flowchart LR\n B" />);
    const [older, newer] = calls;
    await settle(newer, svg("newer"));
    await settle(older, svg("older"));
    expect(area().textContent).toBe("newer");
  });

  it("keeps the previous drawing through a streaming error and shows the error block only at the end", async () => {
    const { rerender } = render(<MermaidChart chart="flowchart LR\n A-->B" isStreaming />);
    await stillAndIdle();
    await settle(calls.at(-1)!, svg("first"));
    expect(area().textContent).toBe("first");

    rerender(<MermaidChart chart={'flowchart LR\n A-->B\n B-->"'} isStreaming />);
    expect(screen.getByText("Updating Diagram...")).toBeTruthy();
    await stillAndIdle();
    await settle(calls.at(-1)!);
    expect(area().textContent).toBe("first");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTitle("Copy as Picture")).toBeTruthy();

    rerender(<MermaidChart chart={'flowchart LR\n A-->B\n B-->"<x>&'} />);
    await settle(calls.at(-1)!);
    expect(screen.getByRole("alert").textContent).toContain(
      "Syntax Error: Failed to render diagram. This usually happens when labels aren't properly quoted.",
    );
    expect(screen.getByText("Show raw code")).toBeTruthy();
    expect(screen.getByRole("alert").querySelector("pre")?.textContent).toBe('flowchart LR\n A-->B\n B-->"<x>&');
    expect(screen.queryByTitle("Copy as Picture")).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Mermaid rendering failed:", expect.any(Error));
  });
});

describe("MermaidChart download", () => {
  async function drawn() {
    render(<MermaidChart chart="flowchart LR\n A-->B" />);
    await settle(calls[0], '<svg width="100%" style="max-width: 200px;"><g><text>Zugriff \u2192 خادم</text></g></svg>');
  }

  it("hands the exported SVG, UTF-8 in Base64, to save_diagram", async () => {
    invokeCommand.mockResolvedValue(true);
    await drawn();
    await act(async () => fireEvent.click(screen.getByTitle("Download SVG (high quality, infinite resolution)")));
    expect(invokeCommand).toHaveBeenCalledWith("save_diagram", { fileName: "zelt-diagram.svg", contentBase64: expect.any(String) });
    const [, { contentBase64 }] = invokeCommand.mock.calls[0] as [string, { contentBase64: string }];
    const saved = new TextDecoder().decode(Uint8Array.from(atob(contentBase64), (c) => c.charCodeAt(0)));
    expect(saved).toContain("Zugriff \u2192 خادم");
    expect(saved).toMatch(/^<svg[^>]*viewBox="0 0 960 720"/);
    expect(window.alert).not.toHaveBeenCalled();
  });

  it.each([
    [false, null, "Save cancelled by user."],
    ["Failed to write file: Permission denied", "Download failed: Failed to write file: Permission denied", null],
    [new Error("bridge gone"), "Download failed: bridge gone", null],
  ])("answer %s: alert %s, log %s", async (answer, alerted, logged) => {
    if (answer === false) invokeCommand.mockResolvedValue(false);
    else invokeCommand.mockRejectedValue(answer);
    await drawn();
    await act(async () => fireEvent.click(screen.getByText("Download")));
    if (alerted) expect(window.alert).toHaveBeenCalledWith(alerted);
    else expect(window.alert).not.toHaveBeenCalled();
    if (logged) expect(console.log).toHaveBeenCalledWith(logged);
  });
});

describe("MermaidChart copy as picture", () => {
  class FakeClipboardItem {
    constructor(readonly items: Record<string, Promise<Blob>>) {}
  }
  async function drawn() {
    render(<MermaidChart chart="flowchart LR\n A-->B" />);
    await settle(calls[0], svg("A"));
  }

  it("starts the clipboard write inside the click, with the picture still to come", async () => {
    vi.stubGlobal("ClipboardItem", FakeClipboardItem);
    let written: FakeClipboardItem[] = [];
    const write = vi.fn(async (items: FakeClipboardItem[]) => void (written = items));
    vi.stubGlobal("navigator", { clipboard: { write } });
    await drawn();
    fireEvent.click(screen.getByTitle("Copy as Picture"));
    // No await between the click and the write: the gesture still holds.
    expect(write).toHaveBeenCalledTimes(1);
    expect(written[0].items["image/png"]).toBeInstanceOf(Promise);
    await act(async () => {});
    expect(screen.getByText("Copied!")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(screen.queryByText("Copied!")).toBeNull();
  });

  it("tells the picture's own failure, not the clipboard's refusal that follows it", async () => {
    vi.stubGlobal("ClipboardItem", FakeClipboardItem);
    const write = vi.fn(async (items: FakeClipboardItem[]) => {
      await items[0].items["image/png"].catch(() => undefined);
      throw new DOMException("The request is not allowed by the user agent", "NotAllowedError");
    });
    vi.stubGlobal("navigator", { clipboard: { write } });
    vi.stubGlobal(
      "Image",
      class {
        onerror: ((event: unknown) => void) | null = null;
        set src(_value: string) {
          queueMicrotask(() => this.onerror?.("[load event]"));
        }
      },
    );
    await drawn();
    await act(async () => fireEvent.click(screen.getByTitle("Copy as Picture")));
    expect(window.alert).toHaveBeenCalledWith("Copy failed: Image load failed: [load event]");
    expect(console.error).toHaveBeenCalledWith("Copy error:", expect.any(Error));
    expect(screen.queryByText("Copied!")).toBeNull();
  });
});
