import { describe, expect, it } from "vitest";
import { parseAnswer, type AnswerNode } from "./answerParse";
import { treePrefix } from "./treePrefix";

// The tree in reading order, a node a step: its kind and text, never its children.
function reading(nodes: AnswerNode[]): string[] {
  return nodes.flatMap((node) => {
    if (typeof node === "string") return [`"${node}"`];
    const own = node.k === "el" ? node.tag : node.k;
    return [own, ...("c" in node ? reading(node.c) : [])];
  });
}

function treeOf(text: string) {
  const outcome = parseAnswer(text);
  if (outcome.kind !== "tree") throw new Error("not drawn");
  return outcome;
}

describe("treePrefix", () => {
  // A list with nested items and links, a table, code and a footnote: every kind the parser builds.
  const tree = treeOf(
    "- a [link](https://example.com) *em*\n  - nested `code`\n\n  - again\n- b\n\n" +
      "| h | i |\n|---|---|\n| 1 | **2** |\n\n```js\nx\n```\n\nNote[^1].\n\n[^1]: The note.",
  );
  const whole = reading(tree.nodes);

  it("holds exactly the tree's first nodes in reading order, for every budget", () => {
    expect(whole).toHaveLength(tree.size);
    for (let budget = 0; budget <= tree.size; budget++) {
      expect(reading(treePrefix(tree.nodes, budget))).toEqual(whole.slice(0, budget));
    }
  });

  it("keeps what it holds whole as it was, fingerprint and all, and strips the fingerprint of what it cuts short", () => {
    const budget = Math.floor(tree.size / 2);
    const check = (kept: AnswerNode[], from: AnswerNode[]) =>
      kept.forEach((node, i) => {
        if (node === from[i]) return;
        if (typeof node === "string" || !("c" in node) || typeof from[i] === "string" || !("c" in from[i])) {
          throw new Error(`node ${i} changed`);
        }
        expect(node.h).toBeUndefined();
        check(node.c, (from[i] as { c: AnswerNode[] }).c);
      });
    check(treePrefix(tree.nodes, budget), tree.nodes);
    // The whole tree is the tree itself: nothing drawn again.
    expect(treePrefix(tree.nodes, tree.size)).toEqual(tree.nodes);
    treePrefix(tree.nodes, tree.size).forEach((node, i) => expect(node).toBe(tree.nodes[i]));
  });
});
