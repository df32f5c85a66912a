import { create } from "zustand";
import type { User } from "firebase/auth";

export interface AuthState {
  user: User | null;
  /** true until the first account event */
  loading: boolean;
  /** the unlocked vault master password; memory only, never stored */
  masterPassword: string | null;
  /** grows when the signed-in account's profile (its display name) changes in place */
  profileRevision: number;
  setUser: (user: User | null) => void;
  setLoading: (loading: boolean) => void;
  setMasterPassword: (masterPassword: string | null) => void;
  profileChanged: () => void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  loading: true,
  masterPassword: null,
  profileRevision: 0,
  setUser: (user) => set({ user }),
  profileChanged: () => set((state) => ({ profileRevision: state.profileRevision + 1 })),
  setLoading: (loading) => set({ loading }),
  setMasterPassword: (masterPassword) => set({ masterPassword }),
}));
