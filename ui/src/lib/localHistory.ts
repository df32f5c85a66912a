// A short list of recent records kept in the webview's local storage, newest
// first. Every write starts from what storage holds at that moment, so scans
// finishing close together (or on a page that has since been left) each keep
// their own record instead of overwriting one another.

import { dateTimeText } from "./dateText";

export const HISTORY_LIMIT = 10;

export type EntryCheck<T> = (value: unknown) => value is T;

function storage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

/**
 * The stored list, or an empty one when nothing is stored or the value is not
 * a JSON list. Records of another shape are left out of what is shown.
 */
export function readHistory<T>(key: string, isEntry: EntryCheck<T>): T[] {
  const raw = storage()?.getItem(key);
  if (raw == null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch (error) {
    console.error("Failed to parse history", error);
    return [];
  }
  if (!Array.isArray(parsed)) {
    console.error("Failed to parse history", new TypeError(`${key} does not hold a list`));
    return [];
  }
  return parsed.filter(isEntry);
}

function writeHistory<T>(key: string, entries: T[]): void {
  try {
    storage()?.setItem(key, JSON.stringify(entries));
  } catch (error) {
    // Storage full or refused: the list still shows for this visit.
    console.error("Failed to save history", error);
  }
}

/** Puts the entry in front of the stored list, keeps the first `limit`, answers the new list. */
export function prependHistory<T>(key: string, entry: T, isEntry: EntryCheck<T>, limit = HISTORY_LIMIT): T[] {
  const entries = [entry, ...readHistory(key, isEntry)].slice(0, limit);
  writeHistory(key, entries);
  return entries;
}

/** Replaces the newest stored entry by `update(entry)`; an empty list stays as it is. */
export function updateNewestHistory<T>(key: string, isEntry: EntryCheck<T>, update: (entry: T) => T): T[] {
  const entries = readHistory(key, isEntry);
  if (entries.length === 0) return entries;
  entries[0] = update(entries[0]);
  writeHistory(key, entries);
  return entries;
}

/** A record id: the current time in milliseconds, as decimal text. */
export function historyId(now: Date = new Date()): string {
  return String(now.getTime());
}

/** The current date and time as text in the interface's language. */
export function historyDate(language: string, now: Date = new Date()): string {
  return dateTimeText(now, language);
}

/**
 * A record's date in the language shown now: from its id, the time it was
 * made, so a record saved under the other language reads right too; the
 * stored text when the id holds no time.
 */
export function shownHistoryDate(entry: { id: string; date: string }, language: string): string {
  const time = /^\d+$/.test(entry.id) ? Number(entry.id) : NaN;
  return Number.isSafeInteger(time) && time > 0 ? dateTimeText(new Date(time), language) : entry.date;
}

/** True for a plain object whose listed fields are all texts. */
export function hasTextFields(value: unknown, fields: readonly string[]): value is Record<string, string> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return fields.every((field) => typeof record[field] === "string");
}
