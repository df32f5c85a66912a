// How deep a Markdown text nests its containers (block quotes and list items),
// read in one pass before the Markdown parser sees the text. The parser's cost
// and the drawn page's grow far faster than the text with that depth (20,000
// quote markers, 40 kB, took gigabytes), so a text nested beyond what a reader
// can follow is shown as plain text instead. The reading errs towards deeper
// than the parser would find: a lazy line keeps the lists open, and a fence
// ends early when a line leaves the container it was opened in.

/** Deeper than any answer a reader can follow; each level indents the text further. */
export const MAX_CONTAINER_DEPTH = 32;

const TAB = 4;
// Four columns past the container's content make indented code, not a marker.
const CODE_INDENT = 4;

const isDigit = (c: number) => c >= 0x30 && c <= 0x39;
const isSpace = (c: number) => c === 0x20 || c === 0x09;

interface Fence {
  char: number;
  length: number;
  /** `>` markers the fence's line had: a line with fewer has left its quote. */
  quotes: number;
  /** Where its container's content begins: a line less indented has left it. */
  column: number;
}

/** Whether `text` nests block quotes and list items more than `limit` deep. */
export function nestsDeeperThan(text: string, limit = MAX_CONTAINER_DEPTH): boolean {
  // Content columns of the list items still open, innermost last (rising).
  const lists: number[] = [];
  let fence: Fence | null = null;
  let afterBlank = false;
  let lineStart = 0;
  while (lineStart <= text.length) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    let pos = lineStart;
    let column = 0;
    const skipSpaces = () => {
      while (pos < lineEnd && isSpace(text.charCodeAt(pos))) {
        column = text.charCodeAt(pos) === 0x09 ? column + TAB - (column % TAB) : column + 1;
        pos++;
      }
    };
    skipSpaces();
    const indent = column;
    const blank = pos >= lineEnd || (pos === lineEnd - 1 && text.charCodeAt(pos) === 0x0d);

    if (fence && !blank) {
      let quotes = 0;
      while (quotes < fence.quotes && pos < lineEnd && text.charCodeAt(pos) === 0x3e) {
        pos++;
        column++;
        quotes++;
        skipSpaces();
      }
      if (quotes < fence.quotes || indent < fence.column) {
        fence = null; // its container ended, and the fence with it
        pos = lineStart;
        column = 0;
        skipSpaces();
      } else {
        let run = 0;
        while (pos < lineEnd && text.charCodeAt(pos) === fence.char) {
          pos++;
          run++;
        }
        skipSpaces();
        if (run >= fence.length && (pos >= lineEnd || text.charCodeAt(pos) === 0x0d)) fence = null;
        lineStart = lineEnd + 1;
        continue;
      }
    } else if (fence) {
      lineStart = lineEnd + 1;
      continue;
    }

    if (!blank) {
      const innermost = lists.length > 0 ? lists[lists.length - 1] : 0;
      const marker = markerAt(text, pos, lineEnd);
      // A lazy line continues the paragraph of the innermost item; any other line
      // less indented than an item's content has left that item.
      if (afterBlank || marker > 0) while (lists.length > 0 && lists[lists.length - 1] > indent) lists.pop();
      let depth = lists.length;
      if (indent - innermost < CODE_INDENT) {
        let quotes = 0;
        for (;;) {
          if (depth > limit) return true;
          const c = text.charCodeAt(pos);
          if (c === 0x3e) {
            depth++;
            quotes++;
            pos++;
            column++;
            skipSpaces();
            continue;
          }
          const width = markerAt(text, pos, lineEnd);
          if (width === 0) break;
          depth++;
          pos += width;
          column += width;
          const before = column;
          skipSpaces();
          // Content begins after one to four spaces; five or more begin indented code.
          lists.push(column - before > CODE_INDENT ? before + 1 : column);
        }
        const open = fenceAt(text, pos);
        if (open) fence = { ...open, quotes, column: lists.length > 0 ? lists[lists.length - 1] : 0 };
      }
      if (depth > limit) return true;
    }
    afterBlank = blank;
    lineStart = lineEnd + 1;
  }
  return false;
}

/** The width of a list marker at `pos` (a bullet, or up to nine digits and `.` or `)`), 0 when there is none. */
function markerAt(text: string, pos: number, lineEnd: number): number {
  const c = text.charCodeAt(pos);
  let width = 0;
  if (c === 0x2d || c === 0x2a || c === 0x2b) {
    width = 1;
  } else {
    while (width < 9 && isDigit(text.charCodeAt(pos + width))) width++;
    const after = text.charCodeAt(pos + width);
    if (width === 0 || (after !== 0x2e && after !== 0x29)) return 0;
    width++;
  }
  const next = pos + width;
  return next >= lineEnd || isSpace(text.charCodeAt(next)) || text.charCodeAt(next) === 0x0d ? width : 0;
}

function fenceAt(text: string, pos: number): { char: number; length: number } | null {
  const c = text.charCodeAt(pos);
  if (c !== 0x60 && c !== 0x7e) return null;
  let length = 0;
  while (text.charCodeAt(pos + length) === c) length++;
  return length >= 3 ? { char: c, length } : null;
}
