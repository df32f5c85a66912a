import { beforeEach, describe, expect, it, vi } from "vitest";
import type { User } from "firebase/auth";

const accounts = vi.hoisted(() => ({ signOutUser: vi.fn() }));
vi.mock("../services/accounts", () => accounts);
vi.mock("../services/hostedDb", () => ({ hostedDb: () => ({}) }));

import { useActivityStore } from "./activityStore";
import { useAuthStore } from "./authStore";
import { useDailyTaskStore } from "./dailyTaskStore";
import { useProgressStore } from "./progressStore";
import { applyAccountEvent, logOut } from "./session";
import { getLevelInfo } from "../progress/levels";

const ada = { uid: "ada" } as User;
const eve = { uid: "eve" } as User;

function holdFor(): void {
  useAuthStore.getState().setMasterPassword("vault secret");
  useProgressStore.setState({
    progress: { xp: 900, level: 4, totalScore: 900, streakDays: 3, lastActiveDate: "" },
    levelInfo: getLevelInfo(900),
  });
  useActivityStore.setState({ activities: [{ id: "a", type: "scan_link", points: 10 } as never] });
  useDailyTaskStore.setState({ tasks: { date: "x", tasks: [], totalScore: 5 } as never });
}

beforeEach(() => {
  useAuthStore.setState({ user: null, loading: true, masterPassword: null });
  accounts.signOutUser.mockReset();
});

describe("account events", () => {
  it("set the user and end the start-up wait", () => {
    applyAccountEvent(ada);
    expect(useAuthStore.getState()).toMatchObject({ user: ada, loading: false });
  });

  it("keep what the same account holds", () => {
    applyAccountEvent(ada);
    holdFor();
    applyAccountEvent(ada);
    expect(useAuthStore.getState().masterPassword).toBe("vault secret");
    expect(useProgressStore.getState().progress?.xp).toBe(900);
  });

  it.each([
    ["another account", eve],
    ["sign-out", null],
  ])("drop the previous account's vault, progress, quests and activities on %s", (_name, next) => {
    applyAccountEvent(ada);
    holdFor();
    applyAccountEvent(next);
    expect(useAuthStore.getState().masterPassword).toBeNull();
    expect(useProgressStore.getState().progress).toBeNull();
    expect(useProgressStore.getState().levelInfo.level).toBe(1);
    expect(useActivityStore.getState().activities).toEqual([]);
    expect(useDailyTaskStore.getState().tasks).toBeNull();
  });
});

describe("logOut", () => {
  it("locks the vault before leaving the account", async () => {
    applyAccountEvent(ada);
    useAuthStore.getState().setMasterPassword("vault secret");
    accounts.signOutUser.mockImplementation(async () => {
      expect(useAuthStore.getState().masterPassword).toBeNull();
    });
    await logOut();
    expect(accounts.signOutUser).toHaveBeenCalledTimes(1);
  });
});
