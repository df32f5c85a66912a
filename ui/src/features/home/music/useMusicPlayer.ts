import { useCallback, useEffect, useRef, useState } from "react";
import { MUSIC_TRACKS, clampVolume, nextTrack, parseTrackName, previousTrack, trackSource } from "./tracks";

export const MUSIC_VOLUME_KEY = "zelt-music-volume";

function storedVolume(): number {
  try {
    const text = localStorage.getItem(MUSIC_VOLUME_KEY);
    if (text === null) return 0.5;
    const value = Number(text);
    return Number.isFinite(value) ? clampVolume(value) : 0.5;
  } catch {
    return 0.5;
  }
}

function storeVolume(volume: number): void {
  try {
    localStorage.setItem(MUSIC_VOLUME_KEY, String(volume));
  } catch {
    // the volume applies now; it is just not remembered
  }
}

const PLAYLIST = MUSIC_TRACKS.map(parseTrackName);

/** One audio element for the player's lifetime; leaving the page stops the music. */
export function useMusicPlayer() {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [isPlaying, setIsPlaying] = useState(false);
  const [currentIndex, setCurrentIndex] = useState(0);
  const [volume, setVolumeState] = useState(storedVolume);
  const playing = useRef(false);
  playing.current = isPlaying;

  useEffect(() => {
    // Nothing is fetched before the first play: the dashboard's first screen
    // should not wait behind a track no one asked for.
    const element = new Audio();
    element.preload = "none";
    element.src = trackSource(MUSIC_TRACKS[0]);
    element.volume = volume;
    storeVolume(volume);
    const onEnded = () => setCurrentIndex((index) => nextTrack(index, MUSIC_TRACKS.length));
    element.addEventListener("ended", onEnded);
    audio.current = element;
    return () => {
      element.removeEventListener("ended", onEnded);
      element.pause();
      element.removeAttribute("src");
      element.load();
      audio.current = null;
    };
    // Made once: later volume changes go through setVolume.
  }, []);

  const start = useCallback((element: HTMLAudioElement) => {
    element.play().then(
      () => setIsPlaying(true),
      () => setIsPlaying(false),
    );
  }, []);

  const firstIndex = useRef(true);
  useEffect(() => {
    const element = audio.current;
    if (!element) return;
    if (firstIndex.current) {
      firstIndex.current = false;
      return;
    }
    element.src = trackSource(MUSIC_TRACKS[currentIndex]);
    element.volume = clampVolume(volume);
    if (playing.current) start(element);
  }, [currentIndex, start]);

  const play = useCallback(() => {
    if (audio.current) start(audio.current);
  }, [start]);
  const pause = useCallback(() => {
    audio.current?.pause();
    setIsPlaying(false);
  }, []);
  const toggle = useCallback(() => (playing.current ? pause() : play()), [pause, play]);
  const next = useCallback(() => setCurrentIndex((index) => nextTrack(index, MUSIC_TRACKS.length)), []);
  const prev = useCallback(() => setCurrentIndex((index) => previousTrack(index, MUSIC_TRACKS.length)), []);
  const setVolume = useCallback((value: number) => {
    const clamped = clampVolume(value);
    if (audio.current) audio.current.volume = clamped;
    setVolumeState(clamped);
    storeVolume(clamped);
  }, []);

  return { isPlaying, currentIndex, volume, song: PLAYLIST[currentIndex], playlist: PLAYLIST, toggle, play, pause, next, prev, setVolume };
}
