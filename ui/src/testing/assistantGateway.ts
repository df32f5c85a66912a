import { afterEach, beforeEach, vi, type Mock } from "vitest";
import { cleanup } from "@testing-library/react";
import type { User } from "firebase/auth";
import { useAuthStore } from "@/stores/authStore";

/**
 * For the tests of a page that asks the AI gateway: before each test a signed-in
 * user, the gateway's settings and `fetch` answered by `fetchMock` (reset);
 * after it, everything put back. Console errors of the failure paths are muted.
 */
export function withAssistantGateway(fetchMock: Mock) {
  beforeEach(() => {
    useAuthStore.setState({ user: { uid: "u1" } as User });
    fetchMock.mockReset();
    vi.stubGlobal("fetch", fetchMock);
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.__ZELT_CONFIG__ = { aiGateway: { url: "http://127.0.0.1:9/api/v1/chat/completions", key: "k", referer: "r" } };
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    useAuthStore.setState({ user: null });
  });
}
