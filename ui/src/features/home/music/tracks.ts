export interface TrackInfo {
  title: string;
  artist: string;
}

/** The installation's tracks under /songs/, in play order. */
export const MUSIC_TRACKS: readonly string[] = [
  "Cipher Waves - Neon Firewall.mp3",
  "Cipher Waves - Packet Sunrise (Extended Mix).mp3",
  "Byte Garden - Midnight Handshake.mp3",
  "Safe Harbor Loop.mp3",
  "Byte Garden - Quiet Encryption (Lo-Fi Version).mp3",
  "Shield Choir - Green Checkmark.mp3",
  "Shield Choir - Two Factor Dreams.mp3",
];

/** "Artist - Title (note).mp3" gives the artist and the title without its note; no " - " gives the title alone. */
export function parseTrackName(fileName: string): TrackInfo {
  const rest = fileName.endsWith(".mp3") ? fileName.slice(0, -4) : fileName;
  const dash = rest.indexOf(" - ");
  if (dash < 0) return { title: rest, artist: "" };
  let title = rest.slice(dash + 3);
  const note = title.indexOf("(");
  if (note >= 0 && title.endsWith(")")) title = title.slice(0, note);
  return { artist: rest.slice(0, dash).trim(), title: title.trim() };
}

export function trackSource(fileName: string): string {
  return `/songs/${encodeURIComponent(fileName)}`;
}

export const nextTrack = (index: number, count: number) => (index + 1) % count;
export const previousTrack = (index: number, count: number) => (index - 1 + count) % count;

export const clampVolume = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0.5);

/** The mute button: silence, or back to half volume from silence. */
export const mutedToggle = (volume: number) => (volume === 0 ? 0.5 : 0);
