import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot, type Root } from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import type { User } from "firebase/auth";
import { useAuthStore } from "@/stores/authStore";
import { ProtectedRoute, PublicRoute, Redirect } from "./guards";

/** A history entry as the router's links write it: a key of its own. */
function visit(path: string, key: string) {
  window.history.pushState({ usr: null, key, idx: 1 }, "", path);
  window.dispatchEvent(new PopStateEvent("popstate"));
}

/**
 * Visits `path` again right after the router's first redirect to `target`,
 * before that redirect's render: both location updates then land in one render.
 */
function revisitOnFirstRedirect(target: string, path: string) {
  const replaceState = window.history.replaceState.bind(window.history);
  let done = false;
  vi.spyOn(window.history, "replaceState").mockImplementation((state, unused, url) => {
    replaceState(state, unused, url);
    if (done || !String(url ?? "").endsWith(target)) return;
    done = true;
    queueMicrotask(() => visit(path, "again"));
  });
}

// Outside act on purpose: the race needs the browser's own scheduling of the
// router's transitions, which act would flush in one go.
describe("redirects racing a visit back", () => {
  let root: Root;
  let container: HTMLElement;
  let actEnvironment: unknown;

  beforeEach(() => {
    actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT = false;
    container = document.createElement("div");
    document.body.append(container);
    root = createRoot(container);
  });

  afterEach(() => {
    root.unmount();
    container.remove();
    vi.restoreAllMocks();
    useAuthStore.setState({ user: null, loading: true });
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: unknown }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
  });

  it.each([
    // where the window starts, signed in, where the redirect leads
    ["/", false, "/login"],
    ["/dashboard", false, "/login"],
    ["/login", true, "/dashboard"],
  ])("from %s (signed in: %s) still ends at %s", async (start, signedIn, target) => {
    useAuthStore.setState({ user: signedIn ? ({ uid: "u1" } as User) : null, loading: false });
    window.history.replaceState(null, "", start);
    revisitOnFirstRedirect(target, start);
    root.render(
      <BrowserRouter>
        <Routes>
          <Route path="/" element={<Redirect to="/login" />} />
          <Route
            path="/login"
            element={
              <PublicRoute>
                <p>login page</p>
              </PublicRoute>
            }
          />
          <Route
            path="/dashboard"
            element={
              <ProtectedRoute>
                <p>dashboard</p>
              </ProtectedRoute>
            }
          />
        </Routes>
      </BrowserRouter>,
    );
    await vi.waitFor(() => expect(container.textContent).toBe(target === "/login" ? "login page" : "dashboard"));
    expect(window.location.pathname).toBe(target);
    expect(window.history.replaceState).toHaveBeenCalled();
  });
});
