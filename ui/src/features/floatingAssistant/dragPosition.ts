export const BUTTON_SIZE = 80;

export interface Position {
  /** from the window's right edge to the button */
  x: number;
  /** from the window's bottom edge to the button */
  y: number;
}

/**
 * The button's distances from the right and bottom edges while dragged. It may
 * not pass those two edges; the far edges are left unbounded.
 */
export function dragPosition(
  window: { width: number; height: number },
  pointer: { x: number; y: number },
  grab: { x: number; y: number },
): Position {
  return {
    x: Math.max(0, window.width - pointer.x + grab.x - BUTTON_SIZE),
    y: Math.max(0, window.height - pointer.y + grab.y - BUTTON_SIZE),
  };
}
