import { describe, expect, it } from "vitest";
import { firstVisibleEntry, rowOfEntry, type RowSpan } from "./gridAnchor";

// Rows 216 px apart (200 px tall, a 16 px gap), the grid 400 px down the scroller.
const drawn = (from: number, to: number): RowSpan[] =>
  Array.from({ length: to - from }, (_, i) => ({ index: from + i, start: 400 + (from + i) * 216, end: 400 + (from + i) * 216 + 200 }));
const top = (row: number) => 400 + row * 216;

describe("the entry kept at the top when the column count changes", () => {
  it.each([
    // 500 entries newest first: entry 241 is "Site 258"
    { name: "a row at the top keeps its first entry", rows: drawn(78, 88), viewTop: top(80), before: 3, entry: 240, after: [1, 240] },
    {
      name: "a row cut by the top gives way to the next",
      rows: drawn(78, 88),
      viewTop: top(80) + 50,
      before: 3,
      entry: 243,
      after: [2, 121],
    },
    { name: "the gap above a row counts as above it", rows: drawn(78, 88), viewTop: top(80) - 10, before: 3, entry: 240, after: [1, 240] },
    { name: "one column to three", rows: drawn(239, 249), viewTop: top(241), before: 1, entry: 241, after: [3, 80] },
    { name: "two columns to one", rows: drawn(118, 128), viewTop: top(120) + 1, before: 2, entry: 240, after: [1, 240] },
    { name: "the last row, cut by the top", rows: drawn(160, 167), viewTop: top(166) + 100, before: 3, entry: 498, after: [1, 498] },
    { name: "the view's top on the grid's first row", rows: drawn(0, 6), viewTop: top(0), before: 3, entry: 0, after: [1, 0] },
    { name: "the view's top above the grid", rows: drawn(0, 6), viewTop: 120, before: 3, entry: null, after: null },
    { name: "the view's top past the grid", rows: drawn(160, 167), viewTop: top(167) + 40, before: 3, entry: null, after: null },
    { name: "nothing drawn", rows: [], viewTop: 0, before: 3, entry: null, after: null },
  ])("$name", ({ rows, viewTop, before, entry, after }) => {
    expect(firstVisibleEntry(rows, viewTop, before)).toBe(entry);
    if (entry !== null && after) expect(rowOfEntry(entry, after[0])).toBe(after[1]);
  });
});
