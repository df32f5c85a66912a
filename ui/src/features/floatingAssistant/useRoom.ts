import { useEffect, useState } from "react";
import type { Room } from "./dragPosition";

const roomOf = (topInset: number): Room => ({ width: window.innerWidth, height: Math.max(0, window.innerHeight - topInset) });

/** The room the button has, kept current as the window is resized. */
export function useRoom(topInset: number): Room {
  const [room, setRoom] = useState(() => roomOf(topInset));
  useEffect(() => {
    const measure = () => setRoom(roomOf(topInset));
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [topInset]);
  return room;
}
