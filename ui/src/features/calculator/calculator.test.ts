import { describe, expect, it } from "vitest";
import { INITIAL_STATE, displayValue, keyFromKeyboard, numberText, press, type CalculatorKey } from "./calculator";

/** Presses keys written as on the keypad: digits, ".", "+", "-", "*", "/", "=", "%", "AC", "CE", "<". */
function run(keys: string) {
  let state = INITIAL_STATE;
  for (const token of keys.split(" ")) {
    const key: CalculatorKey =
      token === "AC"
        ? { kind: "clear" }
        : token === "CE"
          ? { kind: "clearEntry" }
          : token === "<"
            ? { kind: "backspace" }
            : token === "%"
              ? { kind: "percent" }
              : token === "="
                ? { kind: "equals" }
                : token === "."
                  ? { kind: "point" }
                  : ["+", "-", "*", "/"].includes(token)
                    ? { kind: "operator", operator: token as "+" }
                    : { kind: "digit", digit: token };
    state = press(state, key);
  }
  return state;
}

describe("the calculator", () => {
  it.each([
    // keys, display, expression line
    ["2 + 3 * 4 =", "20", "5 * 4 ="],
    ["2 + 3 *", "5", "5 *"],
    ["2 + -", "4", "4 -"],
    ["2 + =", "4", "2 + 2 ="],
    ["2 + 3 = =", "5", "5 ="],
    ["5 =", "5", "5 ="],
    ["7 / 0 =", "Error", "7 / 0 ="],
    ["7 / 0 +", "Error", "Error +"],
    ["7 / 0 = 3", "3", "7 / 0 ="],
    ["7 / 0 = 3 + 4 =", "7", "3 + 4 ="],
    ["0 . 1 + 0 . 2 =", "0.30000000000000004", "0.1 + 0.2 ="],
    [". .", "0.", ""],
    ["0 0", "0", ""],
    ["5 0 %", "0.5", ""],
    ["5 0 % 1", "0.51", ""],
    ["7 / 0 = %", "Error", "7 / 0 ="],
    ["1 2 < <", "0", ""],
    ["3 5 AC", "0", ""],
    ["3 + 5 CE 2 =", "5", "3 + 2 ="],
    ["1 0 0 0 0 0 0 0 0 0 0 0 * 1 0 0 0 0 0 0 0 0 0 0 =", "1e+21", "100000000000 * 10000000000 ="],
    ["1 0 0 0 0 0 0 0 0 0 0 * 1 0 0 0 0 0 0 0 0 0 0 =", "100000000000000000000", "10000000000 * 10000000000 ="],
    ["1 / 1 0 0 0 0 0 0 =", "0.000001", "1 / 1000000 ="],
    ["1 / 1 0 0 0 0 0 0 0 =", "1e-7", "1 / 10000000 ="],
    ["0 - 0 * 1 =", "0", "0 * 1 ="],
  ])("%s shows %s with the line %s", (keys, display, expression) => {
    const state = run(keys);
    expect(state.display).toBe(display);
    expect(state.expression).toBe(expression);
  });

  it.each([
    ["-3", "0"],
    ["-35", "-3"],
    ["7", "0"],
    ["12.5", "12."],
  ])("backspace on %s gives %s", (display, next) => {
    expect(press({ ...INITIAL_STATE, display }, { kind: "backspace" }).display).toBe(next);
  });

  it("starts a new number after a result, but backspace does not", () => {
    const afterResult = run("2 + 3 =");
    expect(press(afterResult, { kind: "backspace" }).awaiting).toBe(true);
  });
});

describe("number texts", () => {
  it.each([
    [-0, "0"],
    [Infinity, "Infinity"],
    [-Infinity, "-Infinity"],
    [NaN, "Error"],
    [1e21, "1e+21"],
    [999999999999999900000, "999999999999999900000"],
    [0.000001, "0.000001"],
    [0.0000001, "1e-7"],
  ])("%d reads %s", (value, text) => {
    expect(numberText(value)).toBe(text);
  });

  it.each([
    ["12.", 12],
    ["0.", 0],
    ["-3", -3],
    ["1e+21", 1e21],
    ["Infinity", NaN],
    ["Error", NaN],
  ])("display %s reads as %d", (display, value) => {
    expect(displayValue(display)).toBe(value);
  });
});

describe("keyboard", () => {
  it.each([
    ["7", { kind: "digit", digit: "7" }],
    ["+", { kind: "operator", operator: "+" }],
    ["*", { kind: "operator", operator: "*" }],
    ["/", { kind: "operator", operator: "/" }],
    ["-", { kind: "operator", operator: "-" }],
    ["Enter", { kind: "equals" }],
    ["=", { kind: "equals" }],
    ["Backspace", { kind: "backspace" }],
    ["Escape", { kind: "clear" }],
    [".", { kind: "point" }],
    ["%", { kind: "percent" }],
    ["a", null],
  ])("%s", (key, expected) => {
    expect(keyFromKeyboard(key)).toEqual(expected);
  });
});
