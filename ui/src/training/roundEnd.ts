import { useCallback, useEffect, useRef, useState } from "react";

export type RoundEndStep = () => unknown;

export type RoundEndOutcome = { status: "done" } | { status: "busy" } | { status: "failed"; error: unknown };

export interface RoundEnd {
  /**
   * Runs the steps not yet done, in order, each awaited. A failure stops
   * there; the next run starts again at the failed step. Steps that have run
   * never run again, so a repeated press awards nothing twice.
   */
  run(): Promise<RoundEndOutcome>;
}

export function createRoundEnd(steps: readonly RoundEndStep[]): RoundEnd {
  let next = 0;
  let running = false;
  return {
    async run() {
      if (running) return { status: "busy" };
      running = true;
      try {
        while (next < steps.length) {
          await steps[next]();
          next += 1;
        }
        return { status: "done" };
      } catch (error) {
        return { status: "failed", error };
      } finally {
        running = false;
      }
    },
  };
}

/**
 * The end of one round on a page: `finish` builds the round's steps on its
 * first call and only resumes them afterwards; `reset` forgets the round.
 * The steps get a signal that is aborted when the round is forgotten or the
 * page goes away; a step that waits checks it before anything is written, so
 * leaving drops the round.
 */
export function useRoundEnd() {
  const current = useRef<{ round: RoundEnd; dropped: AbortController } | null>(null);
  const [pending, setPending] = useState(false);
  const [failed, setFailed] = useState(false);

  const forget = useCallback(() => {
    current.current?.dropped.abort();
    current.current = null;
  }, []);

  useEffect(() => forget, [forget]);

  const finish = useCallback(async (buildSteps: (signal: AbortSignal) => readonly RoundEndStep[]) => {
    if (!current.current) {
      const dropped = new AbortController();
      current.current = { round: createRoundEnd(buildSteps(dropped.signal)), dropped };
    }
    const mine = current.current;
    setPending(true);
    setFailed(false);
    const outcome = await mine.round.run();
    if (outcome.status === "busy" || current.current !== mine) return;
    setPending(false);
    if (outcome.status === "failed") {
      console.error("Saving the finished round failed:", outcome.error);
      setFailed(true);
    }
  }, []);

  const reset = useCallback(() => {
    forget();
    setPending(false);
    setFailed(false);
  }, [forget]);

  return { finish, reset, pending, failed };
}
