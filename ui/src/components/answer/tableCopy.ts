// The two clipboard forms of an answer's table: tab-separated text for
// spreadsheets, and bordered HTML for word processors.

const TABLE_STYLE =
  "<style>table { border-collapse: collapse; width: 100%; } th, td { border: 1px solid #ccc; padding: 8px; text-align: left; } th { background-color: #f4f4f5; font-weight: bold; }</style>";

export function tableToPlainText(table: HTMLTableElement): string {
  return Array.from(table.rows)
    .map((row) => Array.from(row.cells, (cell) => (cell.textContent ?? "").trim()).join("\t"))
    .join("\n");
}

export function tableToHtml(table: HTMLTableElement): string {
  return `${TABLE_STYLE}<table>${table.innerHTML}</table>`;
}
