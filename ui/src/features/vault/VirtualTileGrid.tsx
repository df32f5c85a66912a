import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { measureElement, observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import { firstVisibleEntry, rowOfEntry } from "./gridAnchor";

const GAP_PX = 16;
const OVERSCAN_ROWS = 3;

// As the grid's classes lay it out (sm:grid-cols-2 lg:grid-cols-3): by the window's width.
function columnsFor(width: number): number {
  return width >= 1024 ? 3 : width >= 640 ? 2 : 1;
}

// The page does not own its scroller (the dashboard's content area does).
function scrollParentOf(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

export interface VirtualTileGridProps<T> {
  items: readonly T[];
  renderItem: (item: T) => ReactNode;
  /** a row's height before it is measured */
  estimateRowHeight: number;
  testId?: string;
}

/**
 * A grid of tiles that draws only the rows in and near the view, however many
 * items it holds: a vault of hundreds of entries costs what one screen does.
 */
export function VirtualTileGrid<T>({ items, renderItem, estimateRowHeight, testId }: VirtualTileGridProps<T>) {
  const list = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [offset, setOffset] = useState(0);
  const [columns, setColumns] = useState(() => columnsFor(window.innerWidth));
  const anchor = useRef<number | null>(null);

  useLayoutEffect(() => {
    if (list.current) setScroller(scrollParentOf(list.current));
  }, []);

  // The grid's distance from the top of the scrolled content moves whenever
  // something above it grows or shrinks (the guide opening, the cards above the logins).
  useLayoutEffect(() => {
    const element = list.current;
    if (!element || !scroller) return;
    const measure = () =>
      setOffset(Math.round(element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(scroller.firstElementChild ?? scroller);
    return () => observer.disconnect();
  }, [scroller]);

  const virtualizer = useVirtualizer({
    count: Math.ceil(items.length / columns),
    getScrollElement: () => scroller,
    estimateSize: () => estimateRowHeight,
    gap: GAP_PX,
    overscan: OVERSCAN_ROWS,
    scrollMargin: offset,
    initialRect: { width: window.innerWidth, height: window.innerHeight },
    // A scroller or row not laid out (hidden, or a document without layout) reads as
    // zero: count the window's height and the estimate instead of drawing everything.
    observeElementRect: (instance, report) =>
      observeElementRect(instance, (rect) => report({ width: rect.width, height: rect.height || window.innerHeight })),
    measureElement: (element, entry, instance) => measureElement(element, entry, instance) || estimateRowHeight,
  });

  // A new column count cuts every row anew, so the same scroll offset would
  // show other entries: note the one at the top while the old rows still
  // stand, and bring it back to the top once the new ones are laid out.
  useEffect(() => {
    const follow = () => {
      const next = columnsFor(window.innerWidth);
      if (next === columns) return;
      anchor.current = scroller ? firstVisibleEntry(virtualizer.getVirtualItems(), scroller.scrollTop, columns) : null;
      setColumns(next);
    };
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, [columns, scroller, virtualizer]);

  useLayoutEffect(() => {
    const entry = anchor.current;
    anchor.current = null;
    if (entry !== null) virtualizer.scrollToIndex(rowOfEntry(entry, columns), { align: "start" });
  }, [columns, virtualizer]);

  return (
    <div ref={list} role="list" data-testid={testId} className="relative" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          role="none"
          className="absolute inset-x-0 top-0 grid gap-4 sm:grid-cols-2 lg:grid-cols-3"
          style={{ transform: `translateY(${row.start - offset}px)` }}
        >
          {items.slice(row.index * columns, (row.index + 1) * columns).map(renderItem)}
        </div>
      ))}
    </div>
  );
}
