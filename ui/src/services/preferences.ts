// Interface preferences kept in local storage (plain values, no account).

export const MUSIC_PLAYER_ENABLED_KEY = "zelt-music-player-enabled";

/** Shown unless switched off: an absent key means on, otherwise only "true" is on. */
export function readMusicPlayerEnabled(): boolean {
  try {
    const stored = localStorage.getItem(MUSIC_PLAYER_ENABLED_KEY);
    return stored === null || stored === "true";
  } catch {
    return true;
  }
}

export function writeMusicPlayerEnabled(enabled: boolean): void {
  try {
    localStorage.setItem(MUSIC_PLAYER_ENABLED_KEY, enabled ? "true" : "false");
  } catch {
    // not remembered; the switch still shows the choice on this page
  }
}
