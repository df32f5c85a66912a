// AI answers of shapes that cost a Markdown parser far more than their size,
// and an ordinary long answer to hold them against. Shared by the end-to-end
// test of the answer view and the bench of its holds.

const quote = (depth) => `${"> ".repeat(depth)}deepest`;

const table = (columns, rows) => `|${"a|".repeat(columns)}\n|${"-|".repeat(columns)}\n${"b\n".repeat(rows)}`;

const oneLineSubgraphs = (count) =>
  `\`\`\`mermaid\nflowchart TB\n${Array.from({ length: count }, (_, i) => `subgraph s${i}`).join(";")}; a --> b; ${"end;".repeat(count)}\n\`\`\``;

// Lines a hand-written reader of fences takes for one, then a deep quote.
const FENCE_TRICKS = "``` `\n\n>     ```\n\n- a\n\n      ```\n\n";

/** An ordinary answer of about `bytes`: headings, prose, lists, code now and then, and one table. */
export function ordinaryAnswer(bytes = 120_000) {
  const parts = [];
  let size = 0;
  for (let i = 1; size < bytes; i++) {
    const part = [
      `## Step ${i}: protect the account\n\n`,
      `Use a **long passphrase** and \`2FA\` on every account; see [the guide](https://example.com/${i}). `,
      "Attackers reuse leaked passwords, so one breach opens every account that shares it. ",
      "A password manager remembers a different one for each site, and warns when a site's address looks wrong.\n\n",
      "- first point, with *a little* emphasis\n- second point\n  - a nested point\n- third point\n\n",
      i % 4 === 0 ? "```python\nimport hashlib\n\ndigest = hashlib.sha256(b'zelt').hexdigest()\nprint(digest)\n```\n\n" : "",
      i % 4 === 2 ? "1. Open the vault\n2. Add the login\n3. Lock it again\n\n" : "",
      i === 20
        ? `| Tool | XP | Note |\n|---|---:|---|\n${Array.from({ length: 12 }, (_, r) => `| Tool ${r + 1} | ${r * 5} | note ${r} |\n`).join("")}\n`
        : "",
    ].join("");
    parts.push(part);
    size += part.length;
  }
  return parts.join("");
}

/**
 * name -> { answer, shows }: `shows` is "flat" (shown as its text), "drawn", or
 * "diagram" (a diagram the renderer refuses, shown as its error block).
 */
export const HOSTILE_SHAPES = {
  "300-column table, 2,000 one-character rows": { answer: table(300, 2000), shows: "flat" },
  "setext headings, 16 KiB": { answer: "a\n=\n".repeat(4096), shows: "drawn" },
  "setext headings, 32 KiB": { answer: "a\n=\n".repeat(8192), shows: "flat" },
  "unmatched emphasis, 24 KB": { answer: "*a_".repeat(8000), shows: "drawn" },
  "unmatched emphasis, 61.5 KiB": { answer: "*a_".repeat(21_000), shows: "drawn" },
  "1,280 loose nested list pairs": { answer: "- a\n  - nested\n\n".repeat(1280), shows: "drawn" },
  "fence tricks, then a 20,000-level quote": { answer: `${FENCE_TRICKS}${quote(20_000)}`, shows: "flat" },
  "600 nested subgraphs on one line": { answer: oneLineSubgraphs(600), shows: "diagram" },
};
