import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { renderPage } from "@/testing/renderPage";
import CalculatorPage from "./CalculatorPage";

afterEach(cleanup);

const display = () => screen.getByTestId("calculator-display").textContent;
const expression = () => screen.getByTestId("calculator-expression").textContent;
const type = (...keys: string[]) => keys.forEach((key) => fireEvent.keyDown(window, { key }));

describe("CalculatorPage", () => {
  it("works from the keypad", () => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    for (const name of ["7", "÷", "0", "="]) fireEvent.click(screen.getByRole("button", { name }));
    expect(display()).toBe("Error");
    expect(expression()).toBe("7 / 0 =");
  });

  it("works from the keyboard: digits, operators, Enter, Backspace, Escape", () => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    type("1", "2", "Backspace", "+", "3", "*", "4", "Enter");
    expect(display()).toBe("16");
    expect(expression()).toBe("4 * 4 =");
    type("Escape");
    expect(display()).toBe("0");
    expect(expression()).toBe("");
  });

  // Presses a key on the focused element the way the window does: a button
  // that keeps the key's default clicks itself (Enter on the way down, Space
  // on the way up).
  const pressOn = (target: HTMLElement, key: string) => {
    target.focus();
    const down = fireEvent.keyDown(target, { key });
    if (key === "Enter" && down) fireEvent.click(target);
    const up = fireEvent.keyUp(target, { key });
    if (key === " " && down && up) fireEvent.click(target);
  };

  it.each([
    { name: "Enter on the 9 key presses 9", key: "Enter", focus: "9", shows: "39", line: "2 +" },
    { name: "Space on the 9 key presses 9", key: " ", focus: "9", shows: "39", line: "2 +" },
    { name: "Enter on the = key presses = once", key: "Enter", focus: "=", shows: "5", line: "2 + 3 =" },
    { name: "Enter with no key focused means =", key: "Enter", focus: "body", shows: "5", line: "2 + 3 =" },
    { name: "Space with no key focused does nothing", key: " ", focus: "body", shows: "3", line: "2 +" },
  ])("$name", ({ key, focus, shows, line }) => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    type("2", "+", "3");
    pressOn(focus === "body" ? document.body : screen.getByRole("button", { name: focus }), key);
    expect(display()).toBe(shows);
    expect(expression()).toBe(line);
  });

  // A mouse click the way the window delivers it: the press focuses the key.
  const click = (name: string) => {
    const key = screen.getByRole("button", { name });
    fireEvent.pointerDown(key);
    key.focus();
    fireEvent.click(key);
  };

  it.each([
    { name: "Enter on the clicked key means =", focus: [], shows: "5", line: "2 + 3 =" },
    { name: "Enter on a key then reached by keyboard presses it", focus: ["9"], shows: "39", line: "2 +" },
    { name: "Enter on the clicked key, left and reached again by keyboard, presses it", focus: ["9", "3"], shows: "33", line: "2 +" },
  ])("after clicks on 2 + 3: $name", ({ focus, shows, line }) => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    for (const name of ["2", "+", "3"]) click(name);
    for (const name of focus) screen.getByRole("button", { name }).focus();
    pressOn(document.activeElement as HTMLElement, "Enter");
    expect(display()).toBe(shows);
    expect(expression()).toBe(line);
  });

  it("leaves keys typed into a field alone", () => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    const field = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(field, { key: "5" });
    expect(display()).toBe("0");
    field.remove();
  });
});
