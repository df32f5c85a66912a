import { afterEach, describe, expect, it, vi } from "vitest";
import { MUSIC_PLAYER_ENABLED_KEY, readMusicPlayerEnabled, writeMusicPlayerEnabled } from "./preferences";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the music player preference", () => {
  it.each([
    ["nothing stored", null, true],
    ["a stored true", "true", true],
    ["a stored false", "false", false],
    ["a value of another kind", "1", false],
    ["an empty value", "", false],
  ])("reads %s (%j) as %s", (_case, stored, shown) => {
    if (stored !== null) localStorage.setItem(MUSIC_PLAYER_ENABLED_KEY, stored);
    expect(readMusicPlayerEnabled()).toBe(shown);
  });

  it.each([true, false])("reads back a written %s", (enabled) => {
    writeMusicPlayerEnabled(!enabled);
    writeMusicPlayerEnabled(enabled);
    expect(readMusicPlayerEnabled()).toBe(enabled);
  });

  it("shows the player when the storage cannot be read, and survives one that cannot be written", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(readMusicPlayerEnabled()).toBe(true);
    expect(() => writeMusicPlayerEnabled(false)).not.toThrow();
  });
});
