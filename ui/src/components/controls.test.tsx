import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "@/i18n/setup";
import { Button } from "./Button";
import { CardContent } from "./Card";
import { QuickGuide } from "./QuickGuide";

afterEach(cleanup);

describe("Button", () => {
  it("while loading shows the spinner instead of the icon and ignores clicks", () => {
    const onClick = vi.fn();
    render(
      <Button loading icon={<svg data-testid="icon" />} onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    expect(screen.getByTestId("button-spinner")).toBeTruthy();
    expect(screen.queryByTestId("icon")).toBeNull();
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it.each([
    { type: undefined, submits: false },
    { type: "submit" as const, submits: true },
  ])("with type $type inside a form submits: $submits", ({ type, submits }) => {
    const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button type={type}>Go</Button>
      </form>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Go" }));
    expect(onSubmit).toHaveBeenCalledTimes(submits ? 1 : 0);
  });

  it("lets the caller's classes override its own", () => {
    render(
      <Button size="sm" className="h-20">
        Tall
      </Button>,
    );
    const classes = screen.getByRole("button", { name: "Tall" }).className.split(" ");
    expect(classes).toContain("h-20");
    expect(classes).not.toContain("h-8");
  });
});

it("Card parts merge the caller's classes after their own and pass the rest on", () => {
  render(<CardContent className="p-2" data-testid="content" />);
  const classes = screen.getByTestId("content").className.split(" ");
  expect(classes).toContain("p-2");
  expect(classes).not.toContain("p-6");
  expect(classes).not.toContain("pt-0");
});

describe("QuickGuide", () => {
  const i18n = createTranslator();
  const steps = [
    { icon: "🔗", text: "Paste a link" },
    { icon: "🔍", text: "Press scan" },
  ];
  const renderGuide = (guideSteps = steps) =>
    render(
      <I18nextProvider i18n={i18n}>
        <QuickGuide steps={guideSteps} />
      </I18nextProvider>,
    );
  const header = () => screen.getByRole("button", { name: /Not sure what to do\?/ });

  it("starts closed and shows numbered steps in order when opened", () => {
    renderGuide();
    expect(screen.queryByText("Paste a link")).toBeNull();
    fireEvent.click(header());
    const rows = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(rows).toEqual(["1🔗Paste a link", "2🔍Press scan"]);
  });

  it("with no steps still shows its header and opens to no rows", () => {
    renderGuide([]);
    fireEvent.click(header());
    expect(header().getAttribute("aria-expanded")).toBe("true");
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
  });

  it("dismissal hides only this guide until it is mounted again", () => {
    const { unmount } = render(
      <I18nextProvider i18n={i18n}>
        <QuickGuide steps={steps} />
        <QuickGuide steps={steps} />
      </I18nextProvider>,
    );
    const [first] = screen.getAllByRole("button", { name: /Not sure what to do\?/ });
    fireEvent.click(first);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.getAllByRole("button", { name: /Not sure what to do\?/ })).toHaveLength(1);
    unmount();
    renderGuide();
    expect(header().getAttribute("aria-expanded")).toBe("false");
  });
});
