import type { ListedVaultEntry } from "@/services/vault";

export const isCard = (entry: Pick<ListedVaultEntry, "type">) => entry.type === "card";

/** The search text, ignoring case, in the name, domain or user name; empty matches all. */
export function matchesSearch(entry: Pick<ListedVaultEntry, "name" | "domain" | "username">, search: string): boolean {
  const needle = search.toLowerCase();
  return [entry.name, entry.domain, entry.username].some((field) => (field ?? "").toLowerCase().includes(needle));
}

/** A card entry's name: the one typed, else the brand's name and " Card". */
export function cardEntryName(typed: string, brandName: string): string {
  return typed || `${brandName} Card`;
}
