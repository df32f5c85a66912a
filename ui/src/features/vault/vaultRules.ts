import type { ListedVaultEntry } from "@/services/vault";

export const isCard = (entry: Pick<ListedVaultEntry, "type">) => entry.type === "card";

type Searched = Pick<ListedVaultEntry, "name" | "domain" | "username">;

// The searched fields, lower-cased, joined by a character no search can hold
// across two fields: a vault is read once per load, not once per keystroke.
const FIELD_BREAK = "\u0000";
const searchedText = (entry: Searched) =>
  [entry.name, entry.domain, entry.username].map((field) => (field ?? "").toLowerCase()).join(FIELD_BREAK);

export function searchIndex<T extends Searched>(entries: readonly T[]): { entry: T; text: string }[] {
  return entries.map((entry) => ({ entry, text: searchedText(entry) }));
}

export function matchesIndexed(text: string, search: string): boolean {
  const needle = search.toLowerCase();
  return !needle.includes(FIELD_BREAK) && text.includes(needle);
}

/** The search text, ignoring case, in the name, domain or user name; empty matches all. */
export function matchesSearch(entry: Searched, search: string): boolean {
  return matchesIndexed(searchedText(entry), search);
}

/** A card entry's name: the one typed, else the brand's name and " Card". */
export function cardEntryName(typed: string, brandName: string): string {
  return typed || `${brandName} Card`;
}
