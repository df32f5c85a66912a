// Cuts a growing Markdown text into top-level blocks, so that a streamed answer
// re-parses only its last block per piece. A cut is made only where the text
// before it cannot change how the text after it parses: after a blank line
// outside any fence, before a line that is neither indented nor a list item.
// Reference and footnote definitions reach across blocks, so a text holding
// one is never cut.

const FENCE = /^[ \t]*(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const DEFINITION = /^ {0,3}\[[^\]\n]+\]:/;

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
  return match ? { char: match[1][0], length: match[1].length } : null;
}

const isBlank = (line: string) => line.trim() === "";

/** Keeps the blocks already cut between calls; feed it each new version of the text. */
export class MarkdownBlockSplitter {
  private committed: string[] = [];
  private committedText = "";
  private whole = false;
  private last = "";

  split(text: string): string[] {
    if (!text.startsWith(this.whole ? this.last : this.committedText)) this.reset();
    this.last = text;
    if (this.whole) return [text];

    let blockStart = this.committedText.length;
    let fence: Fence | null = null;
    let sawContent = false;
    let afterBlank = false;
    let lineStart = blockStart;
    for (;;) {
      const end = text.indexOf("\n", lineStart);
      if (end < 0) break; // an unfinished line decides nothing yet
      const line = text.slice(lineStart, end);
      if (fence) {
        if (closesFence(line, fence)) fence = null;
      } else if (DEFINITION.test(line)) {
        this.whole = true;
        this.committed = [];
        this.committedText = "";
        return [text];
      } else if (isBlank(line)) {
        afterBlank = sawContent;
      } else {
        if (afterBlank && !/^[ \t]/.test(line) && !LIST_ITEM.test(line)) {
          this.committed.push(text.slice(blockStart, lineStart));
          blockStart = lineStart;
          this.committedText = text.slice(0, blockStart);
        }
        afterBlank = false;
        sawContent = true;
        fence = opensFence(line);
      }
      lineStart = end + 1;
    }
    return [...this.committed, text.slice(blockStart)];
  }

  private reset(): void {
    this.committed = [];
    this.committedText = "";
    this.whole = false;
  }
}

export function splitMarkdownBlocks(text: string): string[] {
  return new MarkdownBlockSplitter().split(text);
}
