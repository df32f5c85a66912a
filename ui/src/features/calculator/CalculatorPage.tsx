import { useEffect, useReducer, useRef } from "react";
import { useTranslation } from "react-i18next";
import { Delete, Divide, Equal, Minus, Percent, Plus, X } from "lucide-react";
import { Card, CardContent } from "@/components/Card";
import { cn } from "@/lib/cn";
import { INITIAL_STATE, keyFromKeyboard, press, type CalculatorKey } from "./calculator";

type Look = "function" | "operator" | "equals" | "plain";

interface PadKey {
  key: CalculatorKey;
  label: React.ReactNode;
  /** the accessible name of a key drawn as a symbol */
  name?: string;
  look: Look;
}

const digit = (d: string): PadKey => ({ key: { kind: "digit", digit: d }, label: d, look: "plain" });

const KEYPAD: readonly PadKey[] = [
  { key: { kind: "clear" }, label: "AC", look: "function" },
  { key: { kind: "clearEntry" }, label: "CE", look: "function" },
  { key: { kind: "backspace" }, label: <Delete size={20} className="rtl:-scale-x-100" />, name: "⌫", look: "function" },
  { key: { kind: "operator", operator: "/" }, label: <Divide size={20} />, name: "÷", look: "operator" },
  digit("7"),
  digit("8"),
  digit("9"),
  { key: { kind: "operator", operator: "*" }, label: <X size={20} />, name: "×", look: "operator" },
  digit("4"),
  digit("5"),
  digit("6"),
  { key: { kind: "operator", operator: "-" }, label: <Minus size={20} />, name: "−", look: "operator" },
  digit("1"),
  digit("2"),
  digit("3"),
  { key: { kind: "operator", operator: "+" }, label: <Plus size={20} />, name: "+", look: "operator" },
  { key: { kind: "percent" }, label: <Percent size={20} />, name: "%", look: "plain" },
  digit("0"),
  { key: { kind: "point" }, label: ".", look: "plain" },
  { key: { kind: "equals" }, label: <Equal size={20} />, name: "=", look: "equals" },
];

const LOOKS: Record<Look, string> = {
  function: "bg-secondary text-secondary-foreground",
  operator: "bg-primary/20 text-primary",
  equals: "bg-primary text-primary-foreground shadow-lg shadow-primary/30",
  plain: "bg-muted text-foreground",
};

function isTyping(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName));
}

/** Enter and Space on a focused control activate that control. */
function activatesFocused(event: KeyboardEvent): boolean {
  return (
    (event.key === "Enter" || event.key === " ") &&
    event.target instanceof Element &&
    event.target.closest("button, a[href], [role='button']") !== null
  );
}

export default function CalculatorPage() {
  const { t } = useTranslation("calculator");
  const [state, dispatch] = useReducer(press, INITIAL_STATE);
  // The key a pointer press focused, until it loses the focus. The window
  // leaves a clicked key focused, yet Enter after a click means "=": only a key
  // reached with the keyboard takes Enter for itself.
  const pointerFocused = useRef<HTMLElement | null>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || isTyping(event.target)) return;
      const clickedKey = event.key === "Enter" && pointerFocused.current !== null && event.target === pointerFocused.current;
      if (activatesFocused(event) && !clickedKey) return;
      const key = keyFromKeyboard(event.key);
      if (!key) return;
      // The key is the calculator's now: nothing else acts on it.
      event.preventDefault();
      dispatch(key);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="mx-auto flex w-full max-w-[28rem] flex-col gap-4 p-4 md:p-6" data-testid="calculator-page">
      <div>
        <h1 className="font-display text-2xl font-bold text-foreground">{t("title")}</h1>
        <p className="text-sm text-muted-foreground">{t("subtitle")}</p>
      </div>
      <Card>
        <CardContent className="pt-6">
          <div className="mb-4 rounded-xl bg-muted/60 p-4 text-end" dir="ltr">
            <p className="min-h-5 truncate text-sm text-muted-foreground" data-testid="calculator-expression">
              {state.expression}
            </p>
            <p className="truncate font-mono text-4xl font-bold text-foreground sm:text-5xl" data-testid="calculator-display">
              {state.display}
            </p>
          </div>
          <div className="grid grid-cols-4 gap-2" dir="ltr">
            {KEYPAD.map((pad, index) => (
              <button
                key={index}
                type="button"
                aria-label={pad.name}
                onClick={() => dispatch(pad.key)}
                onPointerDown={(event) => (pointerFocused.current = event.currentTarget)}
                onBlur={(event) => {
                  if (pointerFocused.current === event.currentTarget) pointerFocused.current = null;
                }}
                className={cn(
                  "flex h-14 items-center justify-center rounded-xl text-lg font-semibold transition-transform hover:scale-[1.02] active:scale-95 sm:h-16",
                  LOOKS[pad.look],
                )}
              >
                {pad.label}
              </button>
            ))}
          </div>
        </CardContent>
      </Card>
      <p className="text-center text-xs text-muted-foreground">{t("keyboardTip")}</p>
    </div>
  );
}
