import { AlertTriangle, CheckCircle2 } from "lucide-react";
import type { Detection } from "@/shell/commands";
import { isFlaggedCategory } from "@/lib/scanSummary";
import { cn } from "@/lib/cn";
import { BAD_TEXT, GOOD_TEXT } from "./verdictTone";

interface DetectionTableProps {
  detections: readonly Detection[];
  columns: { engine: string; result: string; category: string };
  /** shown for an engine that reported no result text */
  emptyResult: string;
}

/** One row per engine, in the order the service sent them. */
export function DetectionTable({ detections, columns, emptyResult }: DetectionTableProps) {
  return (
    <div className="overflow-hidden rounded-lg border">
      <table className="w-full table-fixed text-sm" data-testid="detection-table">
        <thead className="bg-muted/60 text-xs uppercase tracking-wide text-muted-foreground">
          <tr>
            <th className="w-1/2 px-3 py-2 text-start sm:w-2/5">{columns.engine}</th>
            <th className="hidden px-3 py-2 text-start sm:table-cell">{columns.result}</th>
            <th className="w-1/2 px-3 py-2 text-start sm:w-1/4">{columns.category}</th>
          </tr>
        </thead>
        <tbody>
          {detections.map((detection, index) => {
            const flagged = isFlaggedCategory(detection.category);
            const tone = flagged ? BAD_TEXT : GOOD_TEXT;
            return (
              <tr key={`${detection.engine}-${index}`} className="border-t" data-flagged={flagged}>
                <td className="px-3 py-2">
                  <span className="flex min-w-0 items-center gap-2">
                    {flagged ? (
                      <AlertTriangle size={16} className={cn("shrink-0", tone)} aria-hidden />
                    ) : (
                      <CheckCircle2 size={16} className={cn("shrink-0", tone)} aria-hidden />
                    )}
                    <span className="truncate font-medium" title={detection.engine}>
                      {detection.engine}
                    </span>
                  </span>
                </td>
                <td className="hidden truncate px-3 py-2 text-muted-foreground sm:table-cell" title={detection.result}>
                  {detection.result || emptyResult}
                </td>
                <td className={cn("truncate px-3 py-2 font-semibold", tone)} title={detection.category}>
                  {detection.category}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
