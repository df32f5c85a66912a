// Cuts a growing Markdown text into top-level blocks, so that a streamed answer
// re-parses only its last block per piece. A cut is made only where the text
// before it cannot change how the text after it parses: after a blank line
// outside any fence, before a line that is neither indented nor a list item.
// Reference and footnote definitions reach across blocks, so a text holding
// one is never cut.

const FENCE = /^[ \t]*(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const DEFINITION = /^ {0,3}\[[^\]\n]+\]:/;
// First characters of a line that its rest may still make an indented line, a
// list item or a definition.
const UNDECIDED_START = /^[ \t\d*+\-[]/;

interface Fence {
  char: string;
  length: number;
}

function closesFence(line: string, fence: Fence): boolean {
  const match = /^[ \t]*(`{3,}|~{3,})[ \t]*$/.exec(line);
  return !!match && match[1][0] === fence.char && match[1].length >= fence.length;
}

function opensFence(line: string): Fence | null {
  const match = FENCE.exec(line);
  if (!match) return null;
  // A backtick in a backtick fence's info string makes the line no fence.
  if (match[1][0] === "`" && line.includes("`", match.index + match[0].length)) return null;
  return { char: match[1][0], length: match[1].length };
}

const JOIN_CHECK = 32;

const isBlank = (line: string) => line.trim() === "";

interface ScanState {
  blockStart: number;
  /** Where the first line not yet read begins. */
  lineStart: number;
  fence: Fence | null;
  sawContent: boolean;
  afterBlank: boolean;
}

const freshScan = (): ScanState => ({ blockStart: 0, lineStart: 0, fence: null, sawContent: false, afterBlank: false });

/**
 * Keeps the blocks already cut, and how far it has read, between calls; feed it
 * each new version of the text. A text said to extend the one before is read
 * on from where the last call stopped, so a growing text costs per call only
 * what was added since.
 */
export class MarkdownBlockSplitter {
  private committed: string[] = [];
  private scan = freshScan();
  private whole = false;
  private last = "";

  /** `extendsLast`: the caller vouches that `text` begins with the text of the last call. */
  split(text: string, extendsLast = false): string[] {
    // Vouched for, the text is only checked where it joins the last one.
    const grew = extendsLast
      ? text.length >= this.last.length && text.startsWith(this.last.slice(-JOIN_CHECK), Math.max(0, this.last.length - JOIN_CHECK))
      : text.startsWith(this.last);
    if (!grew) this.reset();
    this.last = text;
    if (this.whole) return [text];

    const scan = this.scan;
    for (;;) {
      const end = text.indexOf("\n", scan.lineStart);
      if (end < 0) {
        // An unfinished line decides only by its first character, where no ending
        // could make it indented, a list item or a definition; cut there, so the
        // block before stops being parsed again while the line arrives.
        const first = text.charAt(scan.lineStart);
        if (!scan.fence && scan.afterBlank && scan.blockStart < scan.lineStart && first !== "" && !UNDECIDED_START.test(first)) {
          this.cut(text, scan);
        }
        break;
      }
      const line = text.slice(scan.lineStart, end);
      if (scan.fence) {
        if (closesFence(line, scan.fence)) scan.fence = null;
      } else if (DEFINITION.test(line)) {
        this.whole = true;
        this.committed = [];
        return [text];
      } else if (isBlank(line)) {
        scan.afterBlank = scan.sawContent;
      } else {
        if (scan.afterBlank && scan.blockStart < scan.lineStart && !/^[ \t]/.test(line) && !LIST_ITEM.test(line)) {
          this.cut(text, scan);
        }
        scan.afterBlank = false;
        scan.sawContent = true;
        scan.fence = opensFence(line);
      }
      scan.lineStart = end + 1;
    }
    return [...this.committed, text.slice(scan.blockStart)];
  }

  private cut(text: string, scan: ScanState): void {
    this.committed.push(text.slice(scan.blockStart, scan.lineStart));
    scan.blockStart = scan.lineStart;
  }

  private reset(): void {
    this.committed = [];
    this.scan = freshScan();
    this.whole = false;
  }
}

export function splitMarkdownBlocks(text: string): string[] {
  return new MarkdownBlockSplitter().split(text);
}
