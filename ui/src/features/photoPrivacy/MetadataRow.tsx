import { cn } from "@/lib/cn";

interface MetadataRowProps {
  label: string;
  value: string | number | null | undefined;
  highlight?: boolean;
}

/** A label and its value; left out when there is no value (0 still shows). */
export function MetadataRow({ label, value, highlight = false }: MetadataRowProps) {
  if (value === null || value === undefined || value === "") return null;
  const text = String(value);
  return (
    <div className="flex items-baseline justify-between gap-3 py-1 text-sm">
      <dt className="shrink-0 text-muted-foreground">{label}</dt>
      <dd dir="ltr" className={cn("min-w-0 truncate", highlight ? "font-bold text-sky-700 dark:text-sky-300" : "font-medium")} title={text}>
        {text}
      </dd>
    </div>
  );
}
