// The question being answered outlives the page that asked it: leaving during
// an answer and coming back finds it still arriving, or stored by then.
import type { ChatSession } from "@/services/chatSessions";

export interface ScreenMessage {
  role: "user" | "assistant";
  content: string;
}

export interface InFlight {
  uid: string;
  /** the session it is asked in; null until a new chat's session exists */
  sid: string | null;
  question: string;
  questionStored: boolean;
  answer: string;
  started: boolean;
}

let running: InFlight | null = null;
const listeners = new Set<() => void>();

export const answerInFlight = {
  get: (): InFlight | null => running,
  set(next: InFlight | null): void {
    running = next;
    for (const listener of listeners) listener();
  },
  update(change: Partial<InFlight>): void {
    if (running) answerInFlight.set({ ...running, ...change });
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};

/** The assistant page as mounted now; a running answer writes to it, not to the page that asked. */
export interface MountedPage {
  uid: string;
  view: { current: { sid: string | null; messages: ScreenMessage[] } };
  setMessages: (messages: ScreenMessage[]) => void;
  setCurrentId: (sid: string | null) => void;
  setSessions: (change: (list: ChatSession[]) => ChatSession[]) => void;
}

let mounted: MountedPage | null = null;

export const mountedPage = {
  get: (): MountedPage | null => mounted,
  /** Registers the page; the answer is the way to unregister it. */
  register(page: MountedPage): () => void {
    mounted = page;
    return () => {
      if (mounted === page) mounted = null;
    };
  },
};
