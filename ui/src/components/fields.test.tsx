import { afterEach, describe, expect, it, vi } from "vitest";
import { createRef, type ReactElement } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "@/i18n/setup";
import { Input } from "./Input";
import { PasswordInput } from "./PasswordInput";
import { Checkbox } from "./Checkbox";
import { PasswordStrengthMeter } from "./PasswordStrengthMeter";

afterEach(cleanup);

function inEnglish(ui: ReactElement) {
  localStorage.setItem("zelt-language", "en");
  return render(<I18nextProvider i18n={createTranslator()}>{ui}</I18nextProvider>);
}

describe("Input", () => {
  it("ties its label to the field, passes the ref on and shows its error", () => {
    const ref = createRef<HTMLInputElement>();
    render(<Input label="Email" ref={ref} error="Required" name="email" />);
    const field = screen.getByLabelText("Email");
    expect(ref.current).toBe(field);
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(field.getAttribute("aria-describedby")!)?.textContent).toBe("Required");
  });
});

describe("PasswordInput", () => {
  it("starts hidden and toggles without submitting the form", () => {
    const onSubmit = vi.fn();
    inEnglish(
      <form onSubmit={onSubmit}>
        <PasswordInput label="Password" showRequirements />
      </form>,
    );
    const field = screen.getByLabelText("Password") as HTMLInputElement;
    expect(field.type).toBe("password");

    fireEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(field.type).toBe("text");
    fireEvent.click(screen.getByRole("button", { name: "Hide password" }));
    expect(field.type).toBe("password");
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

describe("Checkbox", () => {
  it("toggles through its label", () => {
    const seen: boolean[] = [];
    render(
      <Checkbox checked={false} onChange={(event) => seen.push(event.target.checked)}>
        Remember me
      </Checkbox>,
    );
    fireEvent.click(screen.getByText("Remember me"));
    expect(seen).toEqual([true]);
  });
});

describe("PasswordStrengthMeter", () => {
  it.each([
    ["", null, "weak"],
    ["abcdefghijkl", "Fair", "fair"],
    ["Abcdefghi1!", "Strong", "strong"],
    ["Abcdefghij1!", "Very Strong", "veryStrong"],
  ])("%j shows %s", (password, word, band) => {
    const { container } = inEnglish(<PasswordStrengthMeter password={password} />);
    const meter = container.querySelector("[data-strength]")!;
    expect(meter.getAttribute("data-strength")).toBe(band);
    expect(meter.textContent).toBe(`Password strength${word ?? ""}`);
  });

  it("lists the five rules in order with the met ones marked", () => {
    const { container } = inEnglish(<PasswordStrengthMeter password="abc1" showDetails />);
    const rows = [...container.querySelectorAll("li")].map((li) => [li.textContent, li.getAttribute("data-met")]);
    expect(rows).toEqual([
      ["At least 12 characters", "false"],
      ["An uppercase letter", "false"],
      ["A lowercase letter", "true"],
      ["A number", "true"],
      ["A special character (!@#$...)", "false"],
    ]);
  });
});
