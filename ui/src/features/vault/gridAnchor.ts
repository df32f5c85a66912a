/** A drawn row of the grid, in the scroller's coordinates. */
export interface RowSpan {
  index: number;
  start: number;
  end: number;
}

/**
 * The entry to keep at the top when the rows are cut anew (the window gained
 * or lost a column): the first one of the first row wholly in view, else of
 * the row the view's top falls in. None while the view's top is above the grid
 * or past its end: the grid is not what the reader is looking at.
 */
export function firstVisibleEntry(rows: readonly RowSpan[], viewTop: number, columns: number): number | null {
  if (rows.length === 0 || (rows[0].index === 0 && rows[0].start > viewTop)) return null;
  // Sub-pixel positions: a row whose top sits a fraction above the view's is in view.
  const row = rows.find((drawn) => drawn.start >= viewTop - 1) ?? rows.find((drawn) => drawn.end > viewTop);
  return row ? row.index * columns : null;
}

export const rowOfEntry = (entry: number, columns: number) => Math.floor(entry / columns);
