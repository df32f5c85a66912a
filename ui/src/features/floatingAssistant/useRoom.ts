import { useEffect, useState } from "react";
import type { Room } from "./dragPosition";

const windowRoom = (topInset: number): Room => ({ width: window.innerWidth, height: Math.max(0, window.innerHeight - topInset) });

/** The window below the title bar, kept current as the window is resized. */
export function useRoom(topInset: number): Room {
  const [room, setRoom] = useState(() => windowRoom(topInset));
  useEffect(() => {
    const measure = () => setRoom(windowRoom(topInset));
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [topInset]);
  return room;
}

/**
 * The room from the window's end and bottom edges to the far sides of `lane`,
 * kept current as the lane or the window changes; the window's room without a lane.
 */
export function useLaneRoom(lane: HTMLElement | null | undefined, rightToLeft: boolean, fallback: Room): Room {
  const [room, setRoom] = useState<Room | null>(null);
  useEffect(() => {
    if (!lane) {
      setRoom(null);
      return;
    }
    const measure = () => {
      const box = lane.getBoundingClientRect();
      const next = {
        width: Math.max(0, rightToLeft ? box.right : window.innerWidth - box.left),
        height: Math.max(0, window.innerHeight - box.top),
      };
      setRoom((was) => (was && was.width === next.width && was.height === next.height ? was : next));
    };
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(lane);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [lane, rightToLeft]);
  return room ?? fallback;
}
