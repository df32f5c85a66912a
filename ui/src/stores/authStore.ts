import { create } from "zustand";
import type { User } from "firebase/auth";

export interface AuthState {
  user: User | null;
  /** true until the first account event */
  loading: boolean;
  /** the unlocked vault master password; memory only, never stored */
  masterPassword: string | null;
  setUser: (user: User | null) => void;
  setLoading: (loading: boolean) => void;
  setMasterPassword: (masterPassword: string | null) => void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  loading: true,
  masterPassword: null,
  setUser: (user) => set({ user }),
  setLoading: (loading) => set({ loading }),
  setMasterPassword: (masterPassword) => set({ masterPassword }),
}));
