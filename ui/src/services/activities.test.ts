import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("firebase/firestore/lite", () => import("./testing/memoryFirestore"));
vi.mock("./hostedDb", () => ({ hostedDb: () => ({}) }));

import { memory } from "./testing/memoryFirestore";
import { addActivity, listActivities } from "./activities";
import type { ActivityType } from "../progress/activities";

describe("activity log", () => {
  beforeEach(() => memory.reset());

  it("records type, description, points, metadata and time, in that order", async () => {
    const id = await addActivity("u1", "scan_link", { url: "https://example.com" });
    const stored = memory.get(`users/u1/activities/${id}`)!;
    expect(Object.keys(stored)).toEqual(["type", "description", "points", "metadata", "createdAt"]);
    expect(stored).toMatchObject({
      type: "scan_link",
      description: "Scanned Link",
      points: 10,
      metadata: { url: "https://example.com" },
    });
    expect(stored.createdAt).toBeInstanceOf(Date);
  });

  it("stores an empty map without metadata", async () => {
    const id = await addActivity("u1", "scan_image");
    expect(memory.get(`users/u1/activities/${id}`)?.metadata).toEqual({});
  });

  it("refuses a type outside the table", async () => {
    await expect(addActivity("u1", "made_up" as ActivityType)).rejects.toThrow("Unknown activity type: made_up");
  });

  it("lists the newest first, at most the limit, with their ids", async () => {
    const ids: string[] = [];
    for (const type of ["scan_link", "scan_file", "chat_ai"] as const) ids.push(await addActivity("u1", type));
    await addActivity("u2", "scan_link");

    const listed = await listActivities("u1", 2);
    expect(listed.map((entry) => [entry.id, entry.type])).toEqual([
      [ids[2], "chat_ai"],
      [ids[1], "scan_file"],
    ]);
    expect(await listActivities("u1")).toHaveLength(3);
  });

  it("names the missing user id", async () => {
    await expect(addActivity("", "scan_link")).rejects.toThrow("User ID is required to log activity");
    await expect(listActivities("")).rejects.toThrow("User ID is required to fetch activities");
  });
});
