// A four-function calculator with immediate execution: each operation is
// applied when the next operator (or "=") is pressed; there is no precedence.

export type Operator = "+" | "-" | "*" | "/";

export interface CalculatorState {
  display: string;
  stored: number | null;
  pending: Operator | null;
  awaiting: boolean;
  expression: string;
}

export type CalculatorKey =
  | { kind: "digit"; digit: string }
  | { kind: "point" }
  | { kind: "clear" }
  | { kind: "clearEntry" }
  | { kind: "backspace" }
  | { kind: "percent" }
  | { kind: "operator"; operator: Operator }
  | { kind: "equals" };

export const INITIAL_STATE: CalculatorState = { display: "0", stored: null, pending: null, awaiting: false, expression: "" };

/** Shortest text that reads back to the same double; exponent form from 1e21 and below 1e-6. */
export function numberText(value: number): string {
  if (Number.isNaN(value)) return "Error";
  if (Object.is(value, -0)) return "0";
  return String(value);
}

/** The display's leading decimal number ("12." reads 12); "Error" reads as not a number. */
export function displayValue(display: string): number {
  const match = /^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?/i.exec(display);
  return match ? Number(match[0]) : Number.NaN;
}

function apply(left: number, operator: Operator, right: number): number {
  switch (operator) {
    case "+":
      return left + right;
    case "-":
      return left - right;
    case "*":
      return left * right;
    case "/":
      return right === 0 ? Number.NaN : left / right;
  }
}

export function press(state: CalculatorState, key: CalculatorKey): CalculatorState {
  switch (key.kind) {
    case "digit":
      if (state.awaiting) return { ...state, display: key.digit, awaiting: false };
      return { ...state, display: state.display === "0" ? key.digit : state.display + key.digit };
    case "point":
      if (state.awaiting) return { ...state, display: "0.", awaiting: false };
      return state.display.includes(".") ? state : { ...state, display: `${state.display}.` };
    case "clear":
      return INITIAL_STATE;
    case "clearEntry":
      return { ...state, display: "0" };
    case "backspace": {
      const { display } = state;
      const whole = display.length === 1 || (display.length === 2 && display.startsWith("-"));
      return { ...state, display: whole ? "0" : display.slice(0, -1) };
    }
    case "percent":
      return { ...state, display: numberText(displayValue(state.display) / 100) };
    case "operator": {
      const value = displayValue(state.display);
      if (state.stored === null)
        return { ...state, stored: value, expression: `${numberText(value)} ${key.operator}`, awaiting: true, pending: key.operator };
      const result = apply(state.stored, state.pending ?? "+", value);
      return {
        display: numberText(result),
        expression: `${numberText(result)} ${key.operator}`,
        stored: Number.isNaN(result) ? null : result,
        awaiting: true,
        pending: key.operator,
      };
    }
    case "equals": {
      const value = displayValue(state.display);
      if (state.stored === null || state.pending === null)
        return { ...state, expression: `${numberText(value)} =`, stored: null, pending: null, awaiting: true };
      const result = apply(state.stored, state.pending, value);
      return {
        display: numberText(result),
        expression: `${numberText(state.stored)} ${state.pending} ${numberText(value)} =`,
        stored: null,
        pending: null,
        awaiting: true,
      };
    }
  }
}

const OPERATOR_KEYS: Readonly<Record<string, Operator>> = { "+": "+", "-": "-", "*": "*", x: "*", X: "*", "/": "/" };

/** The keyboard key that drives the keypad, if any. */
export function keyFromKeyboard(key: string): CalculatorKey | null {
  if (/^[0-9]$/.test(key)) return { kind: "digit", digit: key };
  if (key === "." || key === ",") return { kind: "point" };
  if (key in OPERATOR_KEYS) return { kind: "operator", operator: OPERATOR_KEYS[key] };
  if (key === "Enter" || key === "=") return { kind: "equals" };
  if (key === "Backspace") return { kind: "backspace" };
  if (key === "Escape") return { kind: "clear" };
  if (key === "Delete") return { kind: "clearEntry" };
  if (key === "%") return { kind: "percent" };
  return null;
}
