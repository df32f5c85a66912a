import { useCallback, useEffect, useState } from "react";
import { prependHistory, readHistory, updateNewestHistory, type EntryCheck } from "@/lib/localHistory";

export interface LocalHistory<T> {
  entries: T[];
  /** Stores the record in front of the list; runs to the end even after the page has gone. */
  add: (entry: T) => void;
  /** Rewrites the newest record. */
  updateNewest: (update: (entry: T) => T) => void;
}

/** The capped list under `key`, read once when the page mounts. */
export function useLocalHistory<T>(key: string, isEntry: EntryCheck<T>): LocalHistory<T> {
  const [entries, setEntries] = useState<T[]>([]);

  useEffect(() => {
    setEntries(readHistory(key, isEntry));
  }, [key, isEntry]);

  const add = useCallback((entry: T) => setEntries(prependHistory(key, entry, isEntry)), [key, isEntry]);
  const updateNewest = useCallback((update: (entry: T) => T) => setEntries(updateNewestHistory(key, isEntry, update)), [key, isEntry]);
  return { entries, add, updateNewest };
}
