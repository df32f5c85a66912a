/**
 * An entry is stored, then its activity is reported. When the report fails the
 * entry already exists, so a retry of the same form reports again without
 * storing a second copy; a changed form is a new entry.
 */
export function createSaveOnce() {
  let stored: { key: string; id: string } | null = null;
  return async function save(key: string, add: () => Promise<string>, report: (id: string) => Promise<void>): Promise<string> {
    const id = stored?.key === key ? stored.id : await add();
    stored = { key, id };
    await report(id);
    stored = null;
    return id;
  };
}
