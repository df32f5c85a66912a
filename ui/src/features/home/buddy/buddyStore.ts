import { create } from "zustand";
import { completeChat } from "@/services/aiGateway";
import type { ToolActivityEvent } from "@/tools/toolActivityBus";
import {
  BUDDY_SYSTEM_PROMPT,
  buddyPrompt,
  buddyStorageKey,
  completeByActivity,
  freshFallback,
  parseBuddyAnswer,
  readStoredChallenges,
  type BuddyChallenge,
  type BuddyProgress,
} from "./challenges";

interface BuddyState {
  /** whose list is held */
  uid: string | null;
  challenges: BuddyChallenge[];
  loading: boolean;
  load: (uid: string, progress: BuddyProgress | null) => Promise<void>;
  toggle: (index: number) => void;
  onToolActivity: (uid: string, event: ToolActivityEvent) => void;
  reset: () => void;
}

function readToday(uid: string): BuddyChallenge[] | null {
  try {
    return readStoredChallenges(localStorage.getItem(buddyStorageKey(uid)));
  } catch {
    return null;
  }
}

function storeToday(uid: string, list: readonly BuddyChallenge[]): void {
  try {
    localStorage.setItem(buddyStorageKey(uid), JSON.stringify(list));
  } catch (error) {
    console.error("Buddy challenges not stored:", error);
  }
}

/**
 * The day's challenges. The card loads and shows them; the dashboard layout
 * feeds tool activity in for as long as the user is signed in, so a challenge
 * ticks itself off whichever page the tool ran on.
 */
export const useBuddyStore = create<BuddyState>()((set, get) => ({
  uid: null,
  challenges: [],
  loading: true,
  load: async (uid, progress) => {
    const kept = readToday(uid);
    if (kept) {
      set({ uid, challenges: kept, loading: false });
      return;
    }
    set({ uid, challenges: [], loading: true });
    let challenges: BuddyChallenge[];
    try {
      const answer = await completeChat([{ role: "user", content: buddyPrompt(progress) }], {
        systemPrompt: BUDDY_SYSTEM_PROMPT,
        temperature: 0.85,
        maxTokens: 500,
      });
      challenges = parseBuddyAnswer(answer);
      storeToday(uid, challenges);
    } catch (error) {
      // Not stored, so the next visit asks again.
      console.error("Buddy generation failed:", error);
      challenges = freshFallback();
    }
    if (get().uid !== uid) return; // another account signed in meanwhile
    set({ challenges, loading: false });
  },
  toggle: (index) => {
    const { uid, challenges } = get();
    const next = challenges.map((challenge, i) => (i === index ? { ...challenge, completed: !challenge.completed } : challenge));
    set({ challenges: next });
    if (uid) storeToday(uid, next);
  },
  onToolActivity: (uid, event) => {
    const state = get();
    if (state.uid === uid && !state.loading) {
      const next = completeByActivity(state.challenges, event.activityType);
      if (!next) return;
      set({ challenges: next });
      storeToday(uid, next);
      return;
    }
    // The card has not loaded today's list in this session: work on the stored one.
    const kept = readToday(uid);
    const next = kept && completeByActivity(kept, event.activityType);
    if (next) storeToday(uid, next);
  },
  reset: () => set({ uid: null, challenges: [], loading: true }),
}));
