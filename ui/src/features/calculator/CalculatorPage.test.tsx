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

  it("leaves keys typed into a field alone", () => {
    renderPage("/dashboard/calculator", <CalculatorPage />);
    const field = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(field, { key: "5" });
    expect(display()).toBe("0");
    field.remove();
  });
});
