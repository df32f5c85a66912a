// The progress shown while a long command runs: it cannot know the real share,
// so it creeps up by random steps and stops short of done.

export const SIMULATED_PROGRESS_CAP = 95;

/** One tick: grows by `random` (0 to 1) times `maxStep`, never beyond the cap. */
export function nextSimulatedProgress(value: number, maxStep: number, random: number): number {
  return Math.min(SIMULATED_PROGRESS_CAP, value + random * maxStep);
}
