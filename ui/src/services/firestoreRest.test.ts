import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const currentUser = { getIdToken: vi.fn(async () => "id-token-1") } as { getIdToken: () => Promise<string> } | null;
const auth = { currentUser };
vi.mock("./firebase", () => ({ hostedAuth: () => auth }));

import { firestoreSetDoc, toRestFields } from "./firestoreRest";

describe("toRestFields", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-04T05:06:07.089Z"));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["null", null, { nullValue: null }],
    ["undefined", undefined, { nullValue: null }],
    ["server timestamp", "SERVER_TIMESTAMP", { timestampValue: "2026-03-04T05:06:07.089Z" }],
    ["text", "Ada", { stringValue: "Ada" }],
    ["empty text", "", { stringValue: "" }],
    ["integer", 42, { integerValue: "42" }],
    ["negative integer", -7, { integerValue: "-7" }],
    ["integral float", 2.0, { integerValue: "2" }],
    ["fraction", 0.75, { doubleValue: 0.75 }],
    ["true", true, { booleanValue: true }],
    ["false", false, { booleanValue: false }],
    [
      "list of mixed items, each as text",
      [1, "a", true],
      {
        arrayValue: { values: [{ stringValue: "1" }, { stringValue: "a" }, { stringValue: "true" }] },
      },
    ],
    ["empty list", [], { arrayValue: { values: [] } }],
    [
      "record",
      { n: 1, inner: { s: "x" } },
      {
        mapValue: { fields: { n: { integerValue: "1" }, inner: { mapValue: { fields: { s: { stringValue: "x" } } } } } },
      },
    ],
  ])("%s", (_name, value, expected) => {
    expect(toRestFields({ v: value })).toEqual({ v: expected });
  });

  it.each([
    ["function", () => 1],
    ["symbol", Symbol("s")],
    ["bigint", 10n],
    ["date", new Date()],
  ])("leaves out a %s", (_name, value) => {
    expect(toRestFields({ keep: "k", v: value })).toEqual({ keep: { stringValue: "k" } });
  });

  it("keeps the record's field order", () => {
    expect(Object.keys(toRestFields({ uid: "u", email: "e", displayName: "", createdAt: "SERVER_TIMESTAMP", role: "user" }))).toEqual([
      "uid",
      "email",
      "displayName",
      "createdAt",
      "role",
    ]);
  });
});

describe("firestoreSetDoc", () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    auth.currentUser = currentUser;
    vi.stubGlobal("fetch", fetchMock);
    fetchMock.mockReset();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__ZELT_CONFIG__;
  });

  function configure(hosted: Record<string, unknown>) {
    window.__ZELT_CONFIG__ = {
      hosted: { web: { projectId: "demo-zelt", apiKey: "k" }, ...hosted } as never,
    };
  }

  it.each([
    [
      "local",
      { mode: "local", emulatorHost: "http://127.0.0.1:9099", restHost: "" },
      "http://127.0.0.1:9099/v1/projects/demo-zelt/databases/(default)/documents/users/u%2F1",
    ],
    [
      "remote",
      { mode: "remote", restHost: "firestore.example.test" },
      "https://firestore.example.test/v1/projects/demo-zelt/databases/(default)/documents/users/u%2F1",
    ],
  ])("sends one PATCH with the bearer token (%s)", async (_mode, hosted, url) => {
    configure(hosted);
    fetchMock.mockResolvedValue(new Response("{}", { status: 200 }));
    await firestoreSetDoc("users", "u/1", { uid: "u/1", role: "user" });

    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [sentUrl, init] = fetchMock.mock.calls[0];
    expect(sentUrl).toBe(url);
    expect(init.method).toBe("PATCH");
    expect(init.headers).toEqual({ Authorization: "Bearer id-token-1", "Content-Type": "application/json" });
    expect(JSON.parse(init.body)).toEqual({ fields: { uid: { stringValue: "u/1" }, role: { stringValue: "user" } } });
  });

  it("fails with the status and body on a refusal", async () => {
    configure({ mode: "local", emulatorHost: "http://127.0.0.1:9099" });
    fetchMock.mockResolvedValue(new Response("denied", { status: 403 }));
    await expect(firestoreSetDoc("users", "u", {})).rejects.toThrow("Firestore SET failed (403): denied");
  });

  it("fails without a signed-in account and sends nothing", async () => {
    configure({ mode: "local", emulatorHost: "http://127.0.0.1:9099" });
    auth.currentUser = null;
    await expect(firestoreSetDoc("users", "u", {})).rejects.toThrow("No authenticated user");
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
