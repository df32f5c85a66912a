// The one document write that goes through the database's REST interface.
import { getConfig } from "./config";
import { hostedAuth } from "./firebase";

export type RestValue =
  | { nullValue: null }
  | { timestampValue: string }
  | { stringValue: string }
  | { integerValue: string }
  | { doubleValue: number }
  | { booleanValue: boolean }
  | { arrayValue: { values: { stringValue: string }[] } }
  | { mapValue: { fields: Record<string, RestValue> } };

export const SERVER_TIMESTAMP = "SERVER_TIMESTAMP";

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function toRestValue(value: unknown): RestValue | undefined {
  if (value === null || value === undefined) return { nullValue: null };
  if (value === SERVER_TIMESTAMP) return { timestampValue: new Date().toISOString() };
  if (typeof value === "string") return { stringValue: value };
  if (typeof value === "number") {
    return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
  }
  if (typeof value === "boolean") return { booleanValue: value };
  if (Array.isArray(value)) {
    return { arrayValue: { values: value.map((item) => ({ stringValue: String(item) })) } };
  }
  if (isPlainRecord(value)) return { mapValue: { fields: toRestFields(value) } };
  return undefined;
}

/** Encodes a record's members, in their order, as REST document fields. */
export function toRestFields(record: Record<string, unknown>): Record<string, RestValue> {
  const fields: Record<string, RestValue> = {};
  for (const [name, value] of Object.entries(record)) {
    const encoded = toRestValue(value);
    if (encoded !== undefined) fields[name] = encoded;
  }
  return fields;
}

function restBase(): string {
  const { hosted } = getConfig();
  if (hosted.mode === "local") {
    if (!hosted.emulatorHost) throw new Error("Local hosted mode needs an emulator host");
    return hosted.emulatorHost.replace(/\/+$/, "");
  }
  return `https://${hosted.restHost}`;
}

/** Creates or replaces `collection/documentId` as a whole (no update mask). */
export async function firestoreSetDoc(collection: string, documentId: string, data: Record<string, unknown>): Promise<void> {
  const user = hostedAuth().currentUser;
  if (!user) throw new Error("No authenticated user");
  const token = await user.getIdToken();
  const { projectId } = getConfig().hosted.web;
  // Each segment is encoded so an id cannot reach another document path.
  const url =
    `${restBase()}/v1/projects/${encodeURIComponent(projectId)}/databases/(default)/documents/` +
    `${encodeURIComponent(collection)}/${encodeURIComponent(documentId)}`;
  const response = await fetch(url, {
    method: "PATCH",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ fields: toRestFields(data) }),
  });
  if (!response.ok) {
    const body = await response.text();
    throw new Error(`Firestore SET failed (${response.status}): ${body}`);
  }
}
