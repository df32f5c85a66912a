import { afterEach, describe, expect, it, vi } from "vitest";
import { hasTextFields, prependHistory, readHistory, updateNewestHistory } from "./localHistory";

const KEY = "test_history";
type Entry = { id: string; status: string };
const isEntry = (v: unknown): v is Entry => hasTextFields(v, ["id", "status"]);
const entry = (n: number): Entry => ({ id: String(n), status: "clean" });

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("capped local history", () => {
  it("keeps the ten newest, newest first", () => {
    for (let n = 1; n <= 11; n++) prependHistory(KEY, entry(n), isEntry);
    const stored = JSON.parse(localStorage.getItem(KEY)!) as Entry[];
    expect(stored.map((e) => e.id)).toEqual(["11", "10", "9", "8", "7", "6", "5", "4", "3", "2"]);
    expect(readHistory(KEY, isEntry)).toEqual(stored);
  });

  it("starts from what storage holds, so two writers with stale lists both keep their records", () => {
    prependHistory(KEY, entry(1), isEntry);
    // A second page instance (or an earlier scan) wrote meanwhile.
    localStorage.setItem(KEY, JSON.stringify([entry(2), entry(1)]));
    expect(prependHistory(KEY, entry(3), isEntry).map((e) => e.id)).toEqual(["3", "2", "1"]);
  });

  it.each([
    ["not JSON", "{oops"],
    ["JSON that is no list", '{"id":"1"}'],
  ])("reads %s as an empty list, reports it, and the next write replaces it", (_, raw) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(KEY, raw);
    expect(readHistory(KEY, isEntry)).toEqual([]);
    expect(log).toHaveBeenCalledWith("Failed to parse history", expect.anything());
    prependHistory(KEY, entry(1), isEntry);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual([entry(1)]);
  });

  it("leaves records of another shape out", () => {
    localStorage.setItem(KEY, JSON.stringify([entry(1), null, { id: 2, status: "x" }, "text", entry(3)]));
    expect(readHistory(KEY, isEntry).map((e) => e.id)).toEqual(["1", "3"]);
  });

  it("rewrites only the newest record, and leaves an empty list alone", () => {
    expect(updateNewestHistory(KEY, isEntry, (e) => ({ ...e, status: "cleaned" }))).toEqual([]);
    expect(localStorage.getItem(KEY)).toBeNull();
    prependHistory(KEY, entry(1), isEntry);
    prependHistory(KEY, entry(2), isEntry);
    updateNewestHistory(KEY, isEntry, (e) => ({ ...e, status: "cleaned" }));
    expect(readHistory(KEY, isEntry).map((e) => e.status)).toEqual(["cleaned", "clean"]);
  });
});
