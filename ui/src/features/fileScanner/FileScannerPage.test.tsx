import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ScanResult } from "@/shell/commands";

const mocks = vi.hoisted(() => ({ invoke: vi.fn(), open: vi.fn(), track: vi.fn() }));
vi.mock("@/shell/invoke", () => ({ invokeCommand: mocks.invoke }));
vi.mock("@/shell/dialog", () => ({ openFileDialog: mocks.open }));
vi.mock("@/hooks/useTrackActivity", () => ({ useTrackActivity: () => mocks.track }));
vi.mock("@/services/aiGateway", () => ({
  streamChat: async function* () {
    yield* [];
  },
}));

import { renderPage } from "@/testing/renderPage";
import FileScannerPage from "./FileScannerPage";
import { FILE_HISTORY_KEY } from "./fileRules";

const suspicious: ScanResult = {
  target: "setup.exe",
  status: "suspicious",
  reputation: 0,
  categories: [],
  detections: [],
  scan_date: "Just now",
  file_size: 0,
  file_hash: "ab".repeat(32),
  stats: { malicious: 0, suspicious: 1, harmless: 3, undetected: 2 },
};

beforeEach(() => {
  localStorage.clear();
  for (const fn of Object.values(mocks)) fn.mockReset();
  mocks.track.mockResolvedValue(undefined);
});
afterEach(cleanup);

describe("file scanner page", () => {
  it("does nothing when the dialog is cancelled or fails", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage("/dashboard/file-scanner", <FileScannerPage />);
    mocks.open.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByTestId("pick-file"));
    mocks.open.mockRejectedValueOnce("no display");
    fireEvent.click(screen.getByTestId("pick-file"));
    await waitFor(() => expect(log).toHaveBeenCalledWith("Failed to open file dialog", "no display"));
    expect(mocks.invoke).not.toHaveBeenCalled();
    expect(screen.queryByTestId("error-notice")).toBeNull();
    log.mockRestore();
  });

  it("shows a report failure above the result, whose button resets the page", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    mocks.open.mockResolvedValue("/home/me/setup.exe");
    mocks.invoke.mockResolvedValue(suspicious);
    mocks.track.mockRejectedValueOnce(new Error("offline"));
    renderPage("/dashboard/file-scanner", <FileScannerPage />);
    fireEvent.click(screen.getByTestId("pick-file"));
    expect((await screen.findByTestId("error-text")).textContent).toBe("offline");
    expect(mocks.invoke).toHaveBeenCalledWith("scan_file", { filePath: "/home/me/setup.exe" });
    expect(screen.getByTestId("verdict-title").textContent).toBe("STAY ALERT...");
    expect(screen.getByTestId("file-size").textContent).toBe("Unknown");
    expect(screen.getByTestId("safety-panel")).toBeTruthy();
    expect(screen.getByTestId("clean-whistle")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(FILE_HISTORY_KEY)!)).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(screen.queryByTestId("file-result")).toBeNull();
    expect(screen.queryByTestId("error-notice")).toBeNull();
    expect(screen.getByTestId("history-row").textContent).toContain("setup.exe");
  });
});
