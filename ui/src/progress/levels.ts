export interface LevelRow {
  level: number;
  /** total XP at which the level starts */
  xp: number;
  title: string;
}

export const LEVELS: readonly LevelRow[] = [
  { level: 1, xp: 0, title: "Rookie" },
  { level: 2, xp: 100, title: "Scout" },
  { level: 3, xp: 300, title: "Shield" },
  { level: 4, xp: 600, title: "Guardian" },
  { level: 5, xp: 1000, title: "Cyber Ninja" },
  { level: 6, xp: 1500, title: "Security Ranger" },
  { level: 7, xp: 2200, title: "Knight" },
  { level: 8, xp: 3000, title: "Cyber Legend" },
  { level: 9, xp: 4000, title: "Cyber Master" },
  { level: 10, xp: 5500, title: "Cyber Supreme" },
];

export interface LevelInfo {
  level: number;
  title: string;
  /** the total XP at which the next level starts (level 10: its own threshold) */
  xpForNext: number;
  xpInLevel: number;
  /** 0..100, not rounded */
  progress: number;
}

export function getLevelInfo(xp: number): LevelInfo {
  let index = -1;
  for (let i = LEVELS.length - 1; i >= 0; i--) {
    if (LEVELS[i].xp <= xp) {
      index = i;
      break;
    }
  }
  const current = LEVELS[Math.max(index, 0)];
  const next = index < 0 ? LEVELS[1] : LEVELS[Math.min(index + 1, LEVELS.length - 1)];
  const xpInLevel = xp - current.xp;
  const span = next.xp - current.xp;
  const progress = Math.min(span > 0 ? (xpInLevel / span) * 100 : 100, 100);
  return { level: current.level, title: current.title, xpForNext: next.xp, xpInLevel, progress };
}

export type LevelTier = "Bronze" | "Silver" | "Gold";

export function levelTier(level: number): LevelTier {
  if (level >= 7) return "Gold";
  if (level >= 4) return "Silver";
  return "Bronze";
}
