// The account's picture in local storage, one key per account, so a second
// account on the same window never shows the first one's picture.

export interface AvatarRecord {
  type: "photo";
  /** "data:<media type>;base64,<bytes>" */
  data: string;
}

export const AVATAR_CHANGED_EVENT = "zelt-avatar-changed";
/** The single key of earlier installations; taken over by the first account that signs in. */
export const LEGACY_AVATAR_KEY = "zelt-avatar";

export function avatarKey(uid: string): string {
  return `${LEGACY_AVATAR_KEY}-${uid}`;
}

function takeOverLegacy(uid: string): void {
  const legacy = localStorage.getItem(LEGACY_AVATAR_KEY);
  if (legacy === null) return;
  if (localStorage.getItem(avatarKey(uid)) === null) localStorage.setItem(avatarKey(uid), legacy);
  localStorage.removeItem(LEGACY_AVATAR_KEY);
}

/** The stored record, or null when there is none or it cannot be read. */
export function loadAvatar(uid: string): AvatarRecord | null {
  if (!uid) return null;
  try {
    takeOverLegacy(uid);
    const text = localStorage.getItem(avatarKey(uid));
    if (text === null) return null;
    const record = JSON.parse(text) as Partial<AvatarRecord> | null;
    if (!record || typeof record.data !== "string") return null;
    return { type: "photo", data: record.data };
  } catch (error) {
    console.error("Failed to load avatar:", error);
    return null;
  }
}

/** Stores the picture and announces it; false when it could not be stored (storage full). */
export function saveAvatar(uid: string, type: "photo", data: string): boolean {
  if (!uid) return false;
  try {
    localStorage.setItem(avatarKey(uid), JSON.stringify({ type, data } satisfies AvatarRecord));
  } catch (error) {
    console.error("Failed to save avatar:", error);
    return false;
  }
  window.dispatchEvent(new Event(AVATAR_CHANGED_EVENT));
  return true;
}
