import { describe, expect, it, vi } from "vitest";
import { createSaveOnce } from "./saveOnce";

describe("saving an entry once", () => {
  it("retries only the report after the report failed, and stores a changed form anew", async () => {
    const save = createSaveOnce();
    const add = vi.fn().mockResolvedValueOnce("e1").mockResolvedValueOnce("e2").mockResolvedValueOnce("e3");
    const report = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue(undefined);

    await expect(save("form A", add, report)).rejects.toThrow("offline");
    await expect(save("form A", add, report)).resolves.toBe("e1");
    expect(add).toHaveBeenCalledTimes(1);
    expect(report.mock.calls).toEqual([["e1"], ["e1"]]);

    // after a full success the same form again is a second entry, as the user asked
    await expect(save("form A", add, report)).resolves.toBe("e2");
    await expect(save("form B", add, report)).resolves.toBe("e3");
    expect(add).toHaveBeenCalledTimes(3);
  });

  it("stores again when the store itself failed", async () => {
    const save = createSaveOnce();
    const add = vi.fn().mockRejectedValueOnce(new Error("refused")).mockResolvedValueOnce("e1");
    const report = vi.fn().mockResolvedValue(undefined);
    await expect(save("form", add, report)).rejects.toThrow("refused");
    await expect(save("form", add, report)).resolves.toBe("e1");
    expect(add).toHaveBeenCalledTimes(2);
    expect(report).toHaveBeenCalledTimes(1);
  });
});
