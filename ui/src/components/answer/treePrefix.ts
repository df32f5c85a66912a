// A block's tree cut to its first nodes in reading order, so a block too large
// for one frame is drawn over several, a frame's worth more each time.
import type { AnswerNode } from "./answerParse";

/** Counts nodes as the parser counts a tree's size: every element and every text. */
export function treePrefix(nodes: AnswerNode[], budget: number): AnswerNode[] {
  let left = budget;
  // Whether the last `take` left anything of its list out.
  let cut = false;
  const take = (list: AnswerNode[]): AnswerNode[] => {
    const kept: AnswerNode[] = [];
    for (const node of list) {
      if (left <= 0) {
        cut = true;
        break;
      }
      left--;
      if (typeof node !== "string" && (node.k === "el" || node.k === "a") && node.c.length > 0) {
        const children = take(node.c);
        if (cut) {
          // Cut short, it has no fingerprint: drawn again as it fills.
          kept.push({ ...node, h: undefined, c: children });
          break;
        }
      }
      kept.push(node);
    }
    return kept;
  };
  return take(nodes);
}
