import { describe, expect, it } from "vitest";
import { MAX_CONTAINER_DEPTH, nestsDeeperThan } from "./containerDepth";

const N = MAX_CONTAINER_DEPTH;
const quotes = (depth: number) => `${"> ".repeat(depth)}word\n`;
const bullets = (depth: number) => `${"- ".repeat(depth)}word\n`;
// Each item one level inside the one before, by indentation.
const indentedList = (depth: number) => Array.from({ length: depth }, (_, i) => `${"  ".repeat(i)}- item ${i}\n`).join("");
const mixed = (depth: number) => Array.from({ length: depth }, (_, i) => (i % 2 ? "> " : "1. ")).join("") + "word\n";

describe("nestsDeeperThan", () => {
  it.each([
    ["quotes at the bound", quotes(N), false],
    ["quotes one past", quotes(N + 1), true],
    ["quotes without spaces one past", `${">".repeat(N + 1)}word`, true],
    ["20,000 quotes", quotes(20_000), true],
    ["bullets at the bound", bullets(N), false],
    ["bullets one past", bullets(N + 1), true],
    ["a list nested by indentation at the bound", indentedList(N), false],
    ["a list nested by indentation one past", indentedList(N + 1), true],
    ["a list nested by tabs one past", Array.from({ length: N + 1 }, (_, i) => `${"\t".repeat(i)}* item\n`).join(""), true],
    ["quotes and ordered items at the bound", mixed(N), false],
    ["quotes and ordered items one past", mixed(N + 1), true],
    ["a quote holding a list nested one past", indentedList(N).replace(/^/gm, "> "), true],
    ["indented items after a lazy line", `- a\nlazy\n${indentedList(N).replace(/^/gm, "  ")}`, true],
    ["a deep quote after a fence its quote has left", `> \`\`\`\nout\n${quotes(N + 1)}`, true],
    ["a deep quote after a fence its item has left", `- \`\`\`\nout\n${quotes(N + 1)}`, true],
    ["a deep quote after a closed fence", `\`\`\`\n> x\n\`\`\`\n${quotes(N + 1)}`, true],
    ["a deep quote in a fence", `\`\`\`\n${quotes(20_000)}\`\`\`\n`, false],
    ["a deep quote in a tilde fence that backticks do not close", `~~~\n\`\`\`\n${quotes(N + 1)}~~~\n`, false],
    ["a deep quote in a quoted fence", `> \`\`\`\n> ${quotes(N + 1)}`, false],
    ["a deep quote in an unclosed fence", `\`\`\`js\n${quotes(N + 1)}`, false],
    ["a deep quote as indented code", `    ${quotes(N + 1)}`, false],
    ["markers inside a line", `a ${quotes(N + 1)}`, false],
    ["comparisons and numbers", `${"1.5 > 2 > ".repeat(N)}\n`, false],
    ["emphasis and rules", `${"**bold** ".repeat(N)}\n***\n---\n`, false],
    ["many sibling items", bullets(1).repeat(5_000), false],
    ["many shallow quotes", quotes(3).repeat(5_000), false],
    ["long unbroken words", `${"x".repeat(100_000)}\n`, false],
    ["CRLF line ends at the bound", quotes(N).replace("\n", "\r\n").repeat(3), false],
  ])("%s: %s", (_name, text, deeper) => {
    expect(nestsDeeperThan(text)).toBe(deeper);
  });
});
