import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";
import { withAssistantGateway } from "@/testing/assistantGateway";
import { FloatingAssistant } from "./FloatingAssistant";
import { dragPosition, keepInside } from "./dragPosition";
import { ASSISTANT_TIPS, LAST_TIP_KEY, TIPS_ENABLED_KEY, tipDue, tipsEnabledFrom } from "./tips";

const HOUR = 3_600_000;

describe("dragPosition", () => {
  const window = { width: 1200, height: 800 };
  it.each([
    ["inside the window", false, { x: 600, y: 400 }, { x: 10, y: 20 }, { x: 530, y: 340 }],
    ["past the right edge", false, { x: 1300, y: 400 }, { x: 10, y: 20 }, { x: 0, y: 340 }],
    ["past the bottom edge", false, { x: 600, y: 900 }, { x: 10, y: 20 }, { x: 530, y: 0 }],
    ["past the far corner, unbounded", false, { x: -500, y: -500 }, { x: 0, y: 0 }, { x: 1620, y: 1220 }],
    ["right to left: from the left edge", true, { x: 600, y: 400 }, { x: 10, y: 20 }, { x: 590, y: 340 }],
    ["right to left: past the left edge", true, { x: 5, y: 400 }, { x: 10, y: 20 }, { x: 0, y: 340 }],
    ["right to left: past the far corner, unbounded", true, { x: 1700, y: -500 }, { x: 0, y: 0 }, { x: 1700, y: 1220 }],
  ])("%s", (_name, rightToLeft, pointer, grab, position) => {
    expect(dragPosition(window, pointer, grab, rightToLeft)).toEqual(position);
  });
});

describe("keepInside", () => {
  const room = { width: 1200, height: 762 };
  it.each([
    ["inside stays", { x: 530, y: 340 }, room, { x: 530, y: 340 }],
    ["past the far end and the top", { x: 1620, y: 1220 }, room, { x: 1120, y: 682 }],
    ["on the near edges", { x: 0, y: 0 }, room, { x: 0, y: 0 }],
    ["after the window shrank to 600x700", { x: 1120, y: 682 }, { width: 600, height: 662 }, { x: 520, y: 582 }],
    ["a room smaller than the button", { x: 40, y: 40 }, { width: 50, height: 60 }, { x: 0, y: 0 }],
  ])("%s", (_name, position, within, kept) => {
    expect(keepInside(position, within)).toEqual(kept);
  });
});

describe("tip rules", () => {
  const now = Date.UTC(2026, 0, 1, 12);
  it.each([
    [null, true],
    [String(now - 3 * HOUR + 60_000), false],
    [String(now - 3 * HOUR), true],
    [`${now - 4 * HOUR}ms`, true],
    ["soon", false],
    ["", false],
  ])("last tip %j: due %s", (stored, due) => {
    expect(tipDue(stored, now)).toBe(due);
  });

  it.each([
    [null, true],
    ["true", true],
    ["false", false],
    ["TRUE", false],
    ["1", false],
  ])("stored switch %j: on %s", (stored, on) => {
    expect(tipsEnabledFrom(stored)).toBe(on);
  });
});

function streamed(lines: string[], fail?: Error): Response {
  const encoder = new TextEncoder();
  let index = 0;
  return new Response(
    new ReadableStream<Uint8Array>({
      pull(controller) {
        if (index < lines.length) controller.enqueue(encoder.encode(lines[index++]));
        else if (fail) controller.error(fail);
        else controller.close();
      },
    }),
  );
}
const data = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

function show(language = "en", frame: { lane?: HTMLElement; tipSlot?: HTMLElement } = {}) {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  return render(
    <I18nextProvider i18n={createTranslator()}>
      <FloatingAssistant {...frame} />
    </I18nextProvider>,
  );
}

/** A lane 112 px wide at the window's end edge, below a 102 px top, as the layout lays it out. */
function laneAt(side: "right" | "left") {
  const lane = document.body.appendChild(document.createElement("div"));
  const left = side === "right" ? window.innerWidth - 112 : 0;
  lane.getBoundingClientRect = () => new DOMRect(left, 102, 112, window.innerHeight - 102);
  return lane;
}

describe("FloatingAssistant", () => {
  const fetchMock = vi.fn();
  withAssistantGateway(fetchMock);
  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem(LAST_TIP_KEY, String(Date.now()));
  });

  it.each([
    ["en", "right"],
    ["ar", "left"],
  ] as const)("stands at the end corner in %s (%s)", (language, side) => {
    show(language);
    const button = screen.getByTestId("rivo-button");
    expect([button.style[side], button.style.bottom]).toEqual(["24px", "100px"]);
    expect(button.style[side === "left" ? "right" : "left"]).toBe("");
  });

  it("opens on a plain click with one greeting, but not after a drag", () => {
    show();
    const button = screen.getByTestId("rivo-button");
    fireEvent.pointerDown(button, { clientX: 1150, clientY: 650 });
    fireEvent.pointerMove(button, { clientX: 900, clientY: 500 });
    fireEvent.pointerUp(button);
    fireEvent.click(button);
    expect(screen.queryByTestId("rivo-panel")).toBeNull();
    expect(button.style.right).not.toBe("24px");

    fireEvent.click(button);
    fireEvent.click(button);
    fireEvent.click(button);
    expect(screen.getAllByText(/I'm Rivo — your Cyber Hygiene buddy/)).toHaveLength(1);
  });

  it("stays whole inside the window when dragged past its far corner and when the window shrinks", () => {
    vi.stubGlobal("innerWidth", 1200);
    vi.stubGlobal("innerHeight", 800);
    show();
    const button = screen.getByTestId("rivo-button");
    fireEvent.pointerDown(button, { clientX: 1150, clientY: 650 });
    fireEvent.pointerMove(button, { clientX: -400, clientY: -300 });
    fireEvent.pointerUp(button);
    expect([button.style.right, button.style.bottom]).toEqual(["1120px", "720px"]);

    vi.stubGlobal("innerWidth", 600);
    vi.stubGlobal("innerHeight", 700);
    act(() => void window.dispatchEvent(new Event("resize")));
    expect([button.style.right, button.style.bottom]).toEqual(["520px", "620px"]);
  });

  it.each([
    ["en", "right"],
    ["ar", "left"],
  ] as const)("keeps to its lane beside the pages in %s, dragged across them, and shows a tip beneath the page", (language, side) => {
    vi.stubGlobal("innerWidth", 1200);
    vi.stubGlobal("innerHeight", 800);
    localStorage.removeItem(LAST_TIP_KEY);
    const tipSlot = document.body.appendChild(document.createElement("div"));
    show(language, { lane: laneAt(side), tipSlot });
    const button = screen.getByTestId("rivo-button");
    fireEvent.pointerDown(button, { clientX: side === "right" ? 1150 : 50, clientY: 650 });
    fireEvent.pointerMove(button, { clientX: 600, clientY: 50 });
    fireEvent.pointerUp(button);
    // At most the lane's width less the button's from the end edge, and its height less the button's from the bottom.
    expect([button.style[side], button.style.bottom]).toEqual(["32px", "618px"]);

    const tip = screen.getByTestId("rivo-tip");
    expect(tipSlot.contains(tip)).toBe(true);
    expect(tip.className).not.toMatch(/\bfixed\b/);
    expect([tip.style.bottom, tip.style.top, tip.style[side]]).toEqual(["", "", ""]);
  });

  it("sends the greeting as history, streams the answer, and keeps a partial answer before the error line", async () => {
    fetchMock
      .mockResolvedValueOnce(streamed([data("Use "), data("2FA!")]))
      .mockResolvedValueOnce(streamed([data("Half an ans")], new Error("connection reset")));
    show();
    fireEvent.click(screen.getByTestId("rivo-button"));
    const input = screen.getByPlaceholderText("Ask about Cyber Hygiene...");

    fireEvent.change(input, { target: { value: "  How do I stay safe?  " } });
    await act(async () => fireEvent.submit(input.closest("form")!));
    expect(screen.getByText("Use 2FA!")).toBeTruthy();
    const body = JSON.parse(String((fetchMock.mock.calls[0] as [string, RequestInit])[1].body));
    expect(body.model).toBe("x-ai/grok-4.3");
    expect(body.messages.map((m: { role: string }) => m.role)).toEqual(["system", "assistant", "user"]);
    expect(body.messages[0].content).toMatch(/^You are Rivo, a friendly Cyber Hygiene assistant/);
    expect(body.messages[2].content).toBe("How do I stay safe?");

    fireEvent.change(input, { target: { value: "And phishing?" } });
    await act(async () => fireEvent.submit(input.closest("form")!));
    const texts = [...screen.getByTestId("rivo-messages").querySelectorAll("div.whitespace-pre-wrap")].map((el) => el.textContent);
    expect(texts.slice(-2)).toEqual(["Half an ans", "Oops! Something went wrong 😅 Try again!"]);
    expect(console.error).toHaveBeenCalledWith("Rivo AI Error:", expect.any(Error));
  });

  it("asks in Arabic with the Arabic system prompt", async () => {
    fetchMock.mockResolvedValue(streamed([data("تمام")]));
    show("ar");
    fireEvent.click(screen.getByTestId("rivo-button"));
    const input = screen.getByPlaceholderText("اسأل عن النظافة الرقمية...");
    fireEvent.change(input, { target: { value: "مرحبا" } });
    await act(async () => fireEvent.submit(input.closest("form")!));
    const body = JSON.parse(String((fetchMock.mock.calls[0] as [string, RequestInit])[1].body));
    expect(body.messages[0].content).toMatch(/^أنت ريفو/);
  });

  it("shows a due tip, stores when, hides it after 8 seconds, and shows none when switched off", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
    vi.setSystemTime(Date.UTC(2026, 0, 1, 12));
    localStorage.setItem(LAST_TIP_KEY, String(Date.now() - 3 * HOUR + 30_000));
    show();
    expect(screen.queryByTestId("rivo-tip")).toBeNull();

    await act(async () => vi.advanceTimersByTime(60_000));
    expect(ASSISTANT_TIPS).toContain(screen.getByTestId("rivo-tip").querySelector("p[dir=ltr]")?.textContent);
    expect(screen.getByTestId("rivo-tip-badge")).toBeTruthy();
    expect(localStorage.getItem(LAST_TIP_KEY)).toBe(String(Date.now()));
    await act(async () => vi.advanceTimersByTime(8_000));
    expect(screen.queryByTestId("rivo-tip")).toBeNull();

    fireEvent.click(screen.getByTestId("rivo-button"));
    fireEvent.click(screen.getByTitle("Tips enabled"));
    expect(localStorage.getItem(TIPS_ENABLED_KEY)).toBe("false");
    localStorage.removeItem(LAST_TIP_KEY);
    await act(async () => vi.advanceTimersByTime(120_000));
    expect(screen.queryByTestId("rivo-tip")).toBeNull();
    expect(screen.getByTitle("Tips disabled")).toBeTruthy();
  });
});
