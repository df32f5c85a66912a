import { useCallback, useRef, useState } from "react";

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
 */
export function useRoundEnd() {
  const current = useRef<RoundEnd | null>(null);
  const [pending, setPending] = useState(false);
  const [failed, setFailed] = useState(false);

  const finish = useCallback(async (buildSteps: () => readonly RoundEndStep[]) => {
    current.current ??= createRoundEnd(buildSteps());
    const round = current.current;
    setPending(true);
    setFailed(false);
    const outcome = await round.run();
    if (outcome.status === "busy" || current.current !== round) return;
    setPending(false);
    if (outcome.status === "failed") {
      console.error("Saving the finished round failed:", outcome.error);
      setFailed(true);
    }
  }, []);

  const reset = useCallback(() => {
    current.current = null;
    setPending(false);
    setFailed(false);
  }, []);

  return { finish, reset, pending, failed };
}
