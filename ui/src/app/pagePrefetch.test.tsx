import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n/windowTranslator";
import { resetPagePrefetch, usePagePrefetch, type PrefetchablePage } from "./pagePrefetch";

function pages() {
  return [
    { path: "/dashboard/vault", code: vi.fn(), folder: "vault" },
    { path: "/dashboard/ai-agent", code: vi.fn(), folder: "assistant" },
  ] satisfies PrefetchablePage[];
}

function Links({ list, busy = false }: { list: readonly PrefetchablePage[]; busy?: boolean }) {
  return (
    <nav {...usePagePrefetch(list)} aria-busy={busy}>
      <a href="/dashboard/vault">Vault</a>
      <a href="/dashboard/ai-agent">Assistant</a>
      <a href="/elsewhere">Elsewhere</a>
    </nav>
  );
}

afterEach(() => {
  resetPagePrefetch();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("page prefetch", () => {
  it("fetches a page's code and texts once when its link is pointed at or focused, and nothing for other links", () => {
    const texts = vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
    vi.useFakeTimers();
    const list = pages();
    render(<Links list={list} />);
    fireEvent.pointerOver(screen.getByText("Assistant"));
    fireEvent.focus(screen.getByText("Assistant"));
    fireEvent.pointerOver(screen.getByText("Elsewhere"));
    expect(list[1].code).toHaveBeenCalledTimes(1);
    expect(list[0].code).not.toHaveBeenCalled();
    expect(texts).toHaveBeenCalledWith(["aiAgent"]);
  });

  it("fetches every page while the window is idle, one per idle moment, once the shown page has had a second", async () => {
    vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
    vi.useFakeTimers();
    const list = pages();
    render(<Links list={list} />);
    await act(() => vi.advanceTimersByTimeAsync(900));
    expect(list[0].code).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(160));
    expect(list[0].code).toHaveBeenCalledTimes(1);
    expect(list[1].code).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(60));
    expect(list[1].code).toHaveBeenCalledTimes(1);
  });

  it("waits while something on screen is still loading", async () => {
    vi.spyOn(i18n, "loadNamespaces").mockResolvedValue(undefined);
    vi.useFakeTimers();
    const list = pages();
    const { rerender } = render(<Links list={list} busy />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(list[0].code).not.toHaveBeenCalled();
    rerender(<Links list={list} />);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(list[0].code).toHaveBeenCalledTimes(1);
  });
});
