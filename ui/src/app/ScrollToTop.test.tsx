import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, useNavigate } from "react-router-dom";
import { ScrollToTop } from "./ScrollToTop";

function Go({ to }: { to: string }) {
  const navigate = useNavigate();
  return <button onClick={() => navigate(to)}>{to}</button>;
}

/** Gives jsdom elements a scroll offset that can be read back. */
function scrollable(element: Element, offset = 120) {
  let value = offset;
  Object.defineProperty(element, "scrollTop", {
    configurable: true,
    get: () => value,
    set: (next: number) => {
      value = next;
    },
  });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("resets the page, the first vertical scroll area and the first main 10 ms after a path change only", () => {
  render(
    <MemoryRouter initialEntries={["/login"]}>
      <ScrollToTop />
      <div data-testid="first" className="overflow-y-auto" />
      <div data-testid="second" className="overflow-y-auto" />
      <main data-testid="main" />
      <Go to="/register" />
      <Go to="/register?tab=2" />
    </MemoryRouter>,
  );
  const elements = [document.documentElement, document.body, ...["first", "second", "main"].map((id) => screen.getByTestId(id))];
  const offsets = () => elements.map((element) => element.scrollTop);

  act(() => vi.advanceTimersByTime(10));
  elements.forEach((element) => scrollable(element));

  fireEvent.click(screen.getByRole("button", { name: "/register" }));
  act(() => vi.advanceTimersByTime(9));
  expect(offsets()).toEqual([120, 120, 120, 120, 120]);
  act(() => vi.advanceTimersByTime(1));
  expect(offsets()).toEqual([0, 0, 0, 120, 0]);

  elements.forEach((element) => scrollable(element));
  fireEvent.click(screen.getByRole("button", { name: "/register?tab=2" }));
  act(() => vi.advanceTimersByTime(50));
  expect(offsets()).toEqual([120, 120, 120, 120, 120]);
});
