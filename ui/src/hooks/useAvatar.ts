import { useEffect, useState } from "react";
import { AVATAR_CHANGED_EVENT, loadAvatar } from "@/services/avatar";

/**
 * The account's picture, read when the account changes and again on every
 * change announcement. An announcement that finds no record keeps the picture.
 */
export function useAvatar(uid: string | undefined): string | null {
  const [picture, setPicture] = useState<string | null>(null);
  useEffect(() => {
    setPicture(uid ? (loadAvatar(uid)?.data ?? null) : null);
    if (!uid) return;
    const reload = () => {
      const record = loadAvatar(uid);
      if (record) setPicture(record.data);
    };
    window.addEventListener(AVATAR_CHANGED_EVENT, reload);
    return () => window.removeEventListener(AVATAR_CHANGED_EVENT, reload);
  }, [uid]);
  return picture;
}
