import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { VirtualTileGrid } from "./VirtualTileGrid";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// jsdom lays nothing out: rows keep their estimated 200 px, 216 px apart with the gap.
const STRIDE = 216;
const ENTRIES = Array.from({ length: 500 }, (_, i) => i);

/** A scroll area whose offset can be set and read back, as the virtualizer moves it. */
function scrollArea(element: HTMLDivElement | null) {
  if (!element || "scrolled" in element.dataset) return;
  element.dataset.scrolled = "";
  let top = 0;
  Object.defineProperty(element, "scrollTop", { configurable: true, get: () => top, set: (next: number) => (top = next) });
  Object.defineProperty(element, "clientHeight", { configurable: true, get: () => 700 });
  Object.defineProperty(element, "scrollHeight", { configurable: true, get: () => ENTRIES.length * STRIDE });
  element.scrollTo = ((options: ScrollToOptions) => {
    top = options.top ?? top;
    element.dispatchEvent(new Event("scroll"));
  }) as typeof element.scrollTo;
}

/** The entries of the first row drawn wholly below the offset. */
const rowAtOrBelow = (offset: number) =>
  [
    ...(screen
      .getAllByRole("none")
      .find((row) => Number(row.dataset.index) * STRIDE >= offset)
      ?.querySelectorAll("[role=listitem]") ?? []),
  ].map((tile) => Number(tile.textContent));

it.each([
  { from: 1200, to: 600, entry: 240, rowBefore: 80, rowAfter: 240 },
  { from: 600, to: 1200, entry: 241, rowBefore: 241, rowAfter: 80 },
  { from: 1200, to: 800, entry: 240, rowBefore: 80, rowAfter: 120 },
])("keeps entry $entry at the top when the window goes from $from to $to px wide", async ({ from, to, entry, rowBefore, rowAfter }) => {
  vi.stubGlobal("innerWidth", from);
  render(
    <div ref={scrollArea} data-testid="scroller" style={{ overflowY: "auto", height: 700 }}>
      <VirtualTileGrid
        items={ENTRIES}
        estimateRowHeight={200}
        renderItem={(n) => (
          <div key={n} role="listitem">
            {n}
          </div>
        )}
      />
    </div>,
  );
  const scroller = screen.getByTestId("scroller");
  await act(async () => {
    scroller.scrollTop = rowBefore * STRIDE;
    fireEvent.scroll(scroller);
  });
  expect(rowAtOrBelow(scroller.scrollTop)[0]).toBe(entry);

  await act(async () => {
    vi.stubGlobal("innerWidth", to);
    fireEvent(window, new Event("resize"));
    await new Promise((resolve) => setTimeout(resolve, 100));
  });
  expect(scroller.scrollTop).toBe(rowAfter * STRIDE);
  expect(rowAtOrBelow(scroller.scrollTop)).toContain(entry);
});
