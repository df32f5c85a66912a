import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ChatInput } from "./ChatInput";

function Field({ busy = false, onSend }: { busy?: boolean; onSend: (text: string) => boolean | void }) {
  const [value, setValue] = useState("");
  return <ChatInput value={value} onChange={setValue} onSend={onSend} busy={busy} placeholder="Ask" sendLabel="Send" testId="field" />;
}
const field = () => screen.getByTestId("field") as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const submit = () => fireEvent.submit(field().closest("form")!);

afterEach(cleanup);

describe("ChatInput", () => {
  it("sends the text as typed and empties the field; blank text is not sent", () => {
    const onSend = vi.fn();
    render(<Field onSend={onSend} />);
    type("   ");
    expect((screen.getByLabelText("Send") as HTMLButtonElement).disabled).toBe(true);
    submit();
    expect(onSend).not.toHaveBeenCalled();
    type(" what is 2FA? ");
    submit();
    expect(onSend).toHaveBeenCalledWith(" what is 2FA? ");
    expect(field().value).toBe("");
  });

  it("keeps the text when the sender refuses it, and takes nothing while an answer arrives", () => {
    const refuse = vi.fn(() => false);
    const { unmount } = render(<Field onSend={refuse} />);
    type("hello");
    submit();
    expect(field().value).toBe("hello");
    unmount();

    const onSend = vi.fn();
    render(<Field busy onSend={onSend} />);
    expect(field().disabled).toBe(true);
    type("hello");
    submit();
    expect(onSend).not.toHaveBeenCalled();
  });

  it.each([
    ["", null],
    ["hello", "ltr"],
    ["mostly Latin with one حرف", "rtl"],
  ])("takes its direction from its own text: %j", (text, dir) => {
    render(<Field onSend={() => undefined} />);
    type(text);
    expect(field().getAttribute("dir")).toBe(dir);
  });
});
