import { useCallback, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

/** Messages drawn when a conversation opens: more than a screenful, so a long one opens at a short one's cost. */
export const FIRST_DRAWN = 16;
const MORE = 16;
// How near the top a scroll upwards draws the earlier messages.
const NEAR_TOP_PX = 600;

/**
 * Which of a conversation's messages are drawn: its last few when it opens,
 * every message added after that, and earlier ones as the reader scrolls up.
 */
export function useDrawnTail(area: RefObject<HTMLElement | null>, count: number, conversation: string | null, loading: boolean) {
  const [seen, setSeen] = useState({ drawn: FIRST_DRAWN, count, conversation, loading });
  let drawn = seen.drawn;
  // A conversation opened, or just loaded: its messages arrive all at once and are not additions.
  if (loading || seen.loading || conversation !== seen.conversation) {
    drawn = FIRST_DRAWN;
    if (seen.drawn !== drawn || seen.count !== count || seen.conversation !== conversation || seen.loading !== loading) {
      setSeen({ drawn, count, conversation, loading });
    }
  } else if (count !== seen.count) {
    // A question or an answer added: drawn as well, so nothing drops off the top while one reads.
    drawn = seen.drawn + Math.max(0, count - seen.count);
    setSeen({ drawn, count, conversation, loading });
  }
  const drawnFrom = Math.max(0, count - drawn);

  const lastTop = useRef(0);
  const heightBefore = useRef<number | null>(null);
  const drawMore = useCallback(() => {
    const element = area.current;
    if (!element || heightBefore.current !== null) return;
    heightBefore.current = element.scrollHeight;
    setSeen((state) => ({ ...state, drawn: state.drawn + MORE }));
  }, [area]);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    // The earlier messages go in above what is being read: it stays where it was.
    if (heightBefore.current !== null) {
      element.scrollTop += element.scrollHeight - heightBefore.current;
      // Its scroll event may merge with the reader's next move up.
      lastTop.current = element.scrollTop;
      heightBefore.current = null;
    }
    // Too few to scroll, nothing would ever ask for more.
    if (drawnFrom > 0 && element.clientHeight > 0 && element.scrollHeight <= element.clientHeight) drawMore();
  }, [area, drawn, drawnFrom, drawMore]);

  const onScroll = useCallback(
    (event: UIEvent<HTMLElement>) => {
      const top = event.currentTarget.scrollTop;
      // Only the reader's own way up: the glide to the newest message goes down.
      const upwards = top < lastTop.current || top === 0;
      lastTop.current = top;
      if (upwards && top < NEAR_TOP_PX && drawnFrom > 0) drawMore();
    },
    [drawnFrom, drawMore],
  );

  return { drawnFrom, onScroll };
}
