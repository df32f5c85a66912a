import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ScanResult } from "@/shell/commands";

const mocks = vi.hoisted(() => ({ invoke: vi.fn(), track: vi.fn() }));
vi.mock("@/shell/invoke", () => ({ invokeCommand: mocks.invoke }));
vi.mock("@/hooks/useTrackActivity", () => ({ useTrackActivity: () => mocks.track }));
vi.mock("@/services/aiGateway", () => ({
  streamChat: async function* () {
    yield* [];
  },
}));

import { renderPage } from "@/testing/renderPage";
import LinkScannerPage from "./LinkScannerPage";
import { LINK_HISTORY_KEY } from "./linkRules";

function result(target: string, status = "clean"): ScanResult {
  return {
    target,
    status,
    reputation: 0,
    categories: [],
    detections: [],
    scan_date: "Just now",
    file_size: null,
    file_hash: null,
    stats: { malicious: status === "malicious" ? 1 : 0, suspicious: 0, harmless: 60, undetected: 10 },
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const stored = () => JSON.parse(localStorage.getItem(LINK_HISTORY_KEY) ?? "[]") as { url: string }[];
const field = () => screen.getByRole("textbox") as HTMLInputElement;
const submitButton = () => document.querySelector<HTMLButtonElement>('button[type="submit"]')!;

function submit(url: string) {
  fireEvent.change(field(), { target: { value: url } });
  fireEvent.submit(field().form!);
}

beforeEach(() => {
  localStorage.clear();
  mocks.invoke.mockReset();
  mocks.track.mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

describe("link scanner page", () => {
  it("holds back an address the URL field would refuse, with its own message, but sends a history row as it is", async () => {
    localStorage.setItem(LINK_HISTORY_KEY, JSON.stringify([{ id: "1", url: "example.com", date: "d", status: "clean" }]));
    mocks.invoke.mockResolvedValue(result("example.com"));
    renderPage("/dashboard/link-scanner", <LinkScannerPage />);
    submit("example.com");
    expect(screen.getByTestId("malformed-url").textContent).toMatch(/full web address/);
    expect(mocks.invoke).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId("history-row"));
    await waitFor(() => expect(mocks.invoke).toHaveBeenCalledWith("scan_url", { url: "example.com" }));
    expect(screen.queryByTestId("malformed-url")).toBeNull();
  });

  it("keeps scanning until the last of two overlapping scans ends, records both, and shows the newer one", async () => {
    localStorage.setItem(LINK_HISTORY_KEY, JSON.stringify([{ id: "1", url: "https://row.example/", date: "d", status: "clean" }]));
    const first = deferred<ScanResult>();
    const second = deferred<ScanResult>();
    mocks.invoke.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    renderPage("/dashboard/link-scanner", <LinkScannerPage />);

    submit("https://typed.example/");
    fireEvent.click(screen.getByTestId("history-row"));
    expect(mocks.invoke).toHaveBeenCalledTimes(2);

    await act(async () => second.resolve(result("https://row.example/", "malicious")));
    expect(screen.getByTestId("verdict-title").textContent).toBe("DANGER DETECTED!");
    expect(submitButton().textContent).toContain("Checking...");

    await act(async () => first.resolve(result("https://typed.example/")));
    await waitFor(() => expect(submitButton().textContent).toContain("Scan Now!"));
    expect(screen.getByTestId("verdict-title").textContent).toBe("DANGER DETECTED!");
    expect(stored().map((e) => e.url)).toEqual(["https://typed.example/", "https://row.example/", "https://row.example/"]);
    expect(mocks.track.mock.calls).toEqual([
      ["scan_link", { url: "https://row.example/" }],
      ["scan_link", { url: "https://typed.example/" }],
    ]);
  });

  it("shows a failed report beside the result it keeps, and a rejected scan's text", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    mocks.invoke.mockResolvedValueOnce(result("https://ok.example/"));
    mocks.track.mockRejectedValueOnce(new Error("Missing or insufficient permissions."));
    renderPage("/dashboard/link-scanner", <LinkScannerPage />);
    submit("https://ok.example/");
    await waitFor(() => expect(screen.getByTestId("error-text").textContent).toBe("Missing or insufficient permissions."));
    expect(screen.getByTestId("verdict-title").textContent).toBe("SAFE TO GO!");
    expect(stored()).toHaveLength(1);

    mocks.invoke.mockRejectedValueOnce("Scan timeout. Please try again later.");
    submit("https://slow.example/");
    await waitFor(() => expect(screen.getByTestId("error-text").textContent).toBe("Scan timeout. Please try again later."));
    expect(screen.queryByTestId("link-result")).toBeNull();
    expect(log).toHaveBeenCalled();
    log.mockRestore();
  });
});
