export const BUTTON_SIZE = 80;

export interface Position {
  /** from the window's right edge to the button (the left edge in a right-to-left interface) */
  x: number;
  /** from the window's bottom edge to the button */
  y: number;
}

/** Where the button stands until dragged. */
export const DEFAULT_POSITION: Position = { x: 24, y: 100 };

/** The strip at the window's end edge, beside the pages, that the button keeps to: it never stands over a page. */
export const ASSISTANT_LANE_WIDTH = DEFAULT_POSITION.x + BUTTON_SIZE + 8;

/**
 * The button's distances from the end and bottom edges while dragged. It may
 * not pass those two edges; `keepInside` bounds the far ones.
 */
export function dragPosition(
  window: { width: number; height: number },
  pointer: { x: number; y: number },
  grab: { x: number; y: number },
  rightToLeft = false,
): Position {
  return {
    x: Math.max(0, rightToLeft ? pointer.x - grab.x : window.width - pointer.x + grab.x - BUTTON_SIZE),
    y: Math.max(0, window.height - pointer.y + grab.y - BUTTON_SIZE),
  };
}

/** Where the button may stand, reaching from the window's end and bottom edges: its lane, else the window below the title bar. */
export interface Room {
  width: number;
  height: number;
}

/**
 * Keeps the whole button inside the room, so a drag past the far edges, or a
 * window that shrinks, never leaves it out of reach.
 */
export function keepInside(position: Position, room: Room): Position {
  return {
    x: Math.min(Math.max(0, position.x), Math.max(0, room.width - BUTTON_SIZE)),
    y: Math.min(Math.max(0, position.y), Math.max(0, room.height - BUTTON_SIZE)),
  };
}
