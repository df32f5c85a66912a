import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MarkdownAnswer } from "./MarkdownAnswer";
import { parseAnswersInProcess } from "@/testing/answerParsing";

// The page parses answers in a worker; this document has none.
parseAnswersInProcess();

const openExternalUrl = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock("@/shell/opener", () => ({ openExternalUrl }));
vi.mock("./mermaidRenderer", () => ({
  renderDiagram: () => Promise.resolve("<svg></svg>"),
  freshDiagramId: () => "mermaid-test",
}));

class FakeClipboardItem {
  constructor(readonly items: Record<string, Blob>) {}
}
const clipboard = { writeText: vi.fn(), write: vi.fn() };

beforeEach(() => {
  clipboard.writeText.mockReset().mockResolvedValue(undefined);
  clipboard.write.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
  vi.stubGlobal("ClipboardItem", FakeClipboardItem);
  openExternalUrl.mockClear();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function hrefOf(address: string): string | null {
  const { container, unmount } = render(<MarkdownAnswer content={`[x](${address})`} />);
  const href = container.querySelector("a")?.getAttribute("href") ?? null;
  unmount();
  return href;
}

describe("MarkdownAnswer addresses", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"],
    ["mailto:help@example.com", "mailto:help@example.com"],
    ["irc://irc.example.net/chan", "irc://irc.example.net/chan"],
    ["IRCS://irc.example.net", "IRCS://irc.example.net"],
    ["xmpp:someone@example.com", "xmpp:someone@example.com"],
    ["/dashboard/vault", "/dashboard/vault"],
    ["docs/page.md", "docs/page.md"],
    ["#section", "#section"],
    ["?q=a:b", "?q=a:b"],
    ["javascript:alert(1)", ""],
    ["JavaScript:alert(1)", ""],
    ["data:text/html;base64,PHNjcmlwdD4=", ""],
    ["vbscript:msgbox", ""],
    ["file:///etc/passwd", ""],
    ["tel:+15550100", ""],
    ["zelt://localhost/dashboard", ""],
  ])("%s keeps %j", (address, kept) => {
    expect(hrefOf(address)).toBe(kept);
  });

  it("clears refused image addresses too", () => {
    const { container } = render(<MarkdownAnswer content={"![a](javascript:alert(1)) ![b](https://example.com/b.png)"} />);
    // React leaves an empty src out altogether.
    const sources = [...container.querySelectorAll("img")].map((img) => img.getAttribute("src") ?? "");
    expect(sources).toEqual(["", "https://example.com/b.png"]);
  });

  it.each([
    ["https://example.com", true],
    ["mailto:a@example.com", true],
    ["irc://irc.example.net", false],
    ["/dashboard", false],
  ])("a click on %s never navigates; handed to the system: %s", (address, handed) => {
    render(<MarkdownAnswer content={`[go](${address})`} />);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey: true });
    screen.getByText("go").dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openExternalUrl).toHaveBeenCalledTimes(handed ? 1 : 0);
    if (handed) expect(openExternalUrl).toHaveBeenCalledWith(address);
  });
});

describe("MarkdownAnswer content", () => {
  it("shows raw HTML as text and never as elements", () => {
    const { container } = render(
      <MarkdownAnswer full content={'<b>bold</b> <img src=x onerror="alert(1)">\n\n<script>alert(2)</script>'} />,
    );
    expect(container.querySelector("b, script, img")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
    expect(container.textContent).toContain("<script>alert(2)</script>");
  });

  it("renders GitHub extensions: tables, strikethrough, task lists, bare links", () => {
    const { container } = render(<MarkdownAnswer content={"~~old~~ see www.example.com\n\n- [x] done\n\n| a |\n|---|\n| 1 |\n"} />);
    expect(container.querySelector("del")?.textContent).toBe("old");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("http://www.example.com");
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
    expect(container.querySelector("table")).not.toBeNull();
  });

  it("highlights a fenced block with a language, numbers its lines and copies it without the final line feed", async () => {
    const { container } = render(<MarkdownAnswer full content={"```python\nimport os\nprint(os.name)\n```\n"} />);
    // The highlighter arrives lazily; until then the code shows plain.
    await waitFor(() => expect(container.querySelector(".hljs-keyword")?.textContent).toBe("import"));
    expect(container.querySelector(".zelt-code-gutter")?.textContent).toBe("1\n2");
    await act(async () => fireEvent.click(screen.getByTitle("Copy")));
    expect(clipboard.writeText).toHaveBeenCalledWith("import os\nprint(os.name)");
  });

  it("shows a block without a language, and inline code, as plain monospace without a copy button", () => {
    const { container } = render(<MarkdownAnswer full content={"Use `ls`.\n\n```\nplain text\n```\n"} />);
    expect(container.querySelector(".hljs, .zelt-code")).toBeNull();
    expect(container.querySelector("pre > code")?.textContent).toBe("plain text\n");
    expect(screen.queryByTitle("Copy")).toBeNull();
  });

  it("draws a mermaid block as a diagram only in the full form", () => {
    const text = "```mermaid\nflowchart LR\n  A --> B\n```\n";
    const { container, rerender } = render(<MarkdownAnswer full content={text} />);
    expect(screen.getByTestId("mermaid-chart")).toBeTruthy();
    rerender(<MarkdownAnswer content={text} />);
    expect(screen.queryByTestId("mermaid-chart")).toBeNull();
    expect(container.querySelector("pre code")?.textContent).toContain("flowchart LR");
  });

  it("streamed piece by piece ends with the markup of the whole answer, its diagram drawn, and every block laid out", async () => {
    const text =
      "# Guide\n\nSome **bold** text.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n" +
      "```mermaid\nflowchart LR\n  A --> B\n```\n\n```\nplain\n```\n\nThe end.";
    const whole = render(<MarkdownAnswer full content={text} />);
    await waitFor(() => expect(whole.getByTestId("mermaid-area").innerHTML).toBe("<svg></svg>"));
    const answerOf = (view: { container: HTMLElement }) => view.container.firstElementChild as HTMLElement;
    const expected = answerOf(whole).innerHTML;
    // Opened whole, its blocks out of view may wait to be laid out.
    expect(answerOf(whole).classList.contains("zelt-markdown-opened")).toBe(true);
    whole.unmount();

    const streamed = render(<MarkdownAnswer full content="" isStreaming />);
    for (let i = 1; i <= text.length; i += 5) streamed.rerender(<MarkdownAnswer full content={text.slice(0, i)} isStreaming />);
    streamed.rerender(<MarkdownAnswer full content={text} />);
    await waitFor(() => expect(answerOf(streamed).innerHTML).toBe(expected));
    // Streamed in, none is skipped: not while it is read as it grows, nor once it ends.
    expect(answerOf(streamed).classList.contains("zelt-markdown-opened")).toBe(false);
  });

  it("copies a table as tab-separated text with its bordered HTML form", async () => {
    render(<MarkdownAnswer full content={"| Tool | XP |\n|---|---|\n| **Link** scanner |  10 |\n| Vault | 20 |\n"} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    const [[items]] = clipboard.write.mock.calls as [[FakeClipboardItem[]]];
    const item = items[0].items;
    expect(await item["text/plain"].text()).toBe("Tool\tXP\nLink scanner\t10\nVault\t20");
    const htmlForm = await item["text/html"].text();
    expect(htmlForm).toMatch(/^<style>table \{ border-collapse: collapse; width: 100%; \} th, td \{ border: 1px solid #ccc;/);
    expect(htmlForm).toMatch(/<\/style><table><thead><tr><th>Tool<\/th>.*<tbody>.*<strong>Link<\/strong> scanner.*<\/table>$/s);
    expect(screen.getByText("Copied!")).toBeTruthy();
  });

  it("falls back to plain text when the clipboard takes no rich items", async () => {
    vi.stubGlobal("ClipboardItem", undefined);
    render(<MarkdownAnswer full content={"| a | b |\n|---|---|\n| 1 | 2 |\n"} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(clipboard.writeText).toHaveBeenCalledWith("a\tb\n1\t2");
  });
});
