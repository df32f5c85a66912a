import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { LANGUAGE_STORAGE_KEY, createTranslator } from "@/i18n/setup";
import { useProgressStore } from "@/stores/progressStore";
import { getLevelInfo } from "@/progress/levels";
import { withAssistantGateway } from "@/testing/assistantGateway";
import AiAgentPage from "./AiAgentPage";
import { parseAnswersInProcess } from "@/testing/answerParsing";

// The page parses answers in a worker; this document has none.
parseAnswersInProcess();

// The sessions live in memory here; the real service is tested against the local service.
const store = vi.hoisted(() => {
  type Row = { id: string; title: string; updatedAt: number; messages: { role: string; content: string }[] };
  const rows = new Map<string, Row>();
  let clock = 1_000;
  let next = 0;
  return {
    rows,
    reset() {
      rows.clear();
      clock = 1_000;
      next = 0;
    },
    seed(title: string, messages: Row["messages"]) {
      const id = `s${++next}`;
      rows.set(id, { id, title, updatedAt: ++clock, messages });
      return id;
    },
    api: {
      createChatSession: vi.fn(async (_uid: string, title: string) => {
        const id = `s${++next}`;
        rows.set(id, { id, title, updatedAt: ++clock, messages: [] });
        return id;
      }),
      listChatSessions: vi.fn(async () =>
        [...rows.values()]
          .sort((a, b) => b.updatedAt - a.updatedAt)
          .map(({ id, title, updatedAt }) => ({ id, title, createdAt: updatedAt, updatedAt: Date.now() - 120_000 })),
      ),
      listChatMessages: vi.fn(async (_uid: string, sid: string) =>
        (rows.get(sid)?.messages ?? []).map((m, i) => ({ id: String(i), createdAt: i, ...m })),
      ),
      addChatMessage: vi.fn(async (_uid: string, sid: string, role: string, content: string) => {
        const row = rows.get(sid);
        if (!row) throw new Error("No document to update");
        row.messages.push({ role, content });
        row.updatedAt = ++clock;
        return String(row.messages.length);
      }),
      deleteChatSession: vi.fn(async (_uid: string, sid: string) => {
        rows.delete(sid);
      }),
    },
  };
});
vi.mock("@/services/chatSessions", () => store.api);
const track = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("@/hooks/useTrackActivity", () => ({ useTrackActivity: () => track }));
vi.mock("@/components/answer/mermaidRenderer", () => ({
  renderDiagram: async () => "<svg></svg>",
  freshDiagramId: () => "mermaid-test",
}));

/** A gateway answer the test feeds piece by piece. */
function gatewayStream() {
  const encoder = new TextEncoder();
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    response: new Response(body),
    piece: (content: string) => controller.enqueue(encoder.encode(`data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`)),
    end: () => controller.close(),
  };
}
const answered = (...pieces: string[]) => {
  const stream = gatewayStream();
  pieces.forEach(stream.piece);
  stream.end();
  return stream.response;
};

const fetchMock = vi.fn();
const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

function showPage(language = "en") {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  const i18n = createTranslator();
  return {
    i18n,
    ...render(
      <I18nextProvider i18n={i18n}>
        <AiAgentPage />
      </I18nextProvider>,
    ),
  };
}

async function ask(text: string) {
  fireEvent.change(screen.getByTestId("chat-input"), { target: { value: text } });
  await act(async () => fireEvent.submit(screen.getByTestId("chat-input").closest("form")!));
}

const sentMessages = (call = 0) =>
  JSON.parse(String((fetchMock.mock.calls[call] as [string, RequestInit])[1].body)).messages as { role: string; content: string }[];

withAssistantGateway(fetchMock);
beforeEach(() => {
  store.reset();
  Object.values(store.api).forEach((fn) => fn.mockClear());
  track.mockClear().mockResolvedValue(undefined);
  useProgressStore.setState({ progress: null, levelInfo: getLevelInfo(0), fetchProgress: vi.fn(async () => {}) });
});

describe("AiAgentPage", () => {
  it("opens a 200-message session at its newest messages, draws earlier ones on the way up, and asks with all of them", async () => {
    const long = Array.from({ length: 200 }, (_, i) => ({ role: i % 2 ? "assistant" : "user", content: `message number ${i}` }));
    long[199] = { role: "assistant", content: "الرسالة الأحدث في **المحادثة**" };
    store.seed("Long chat", long);
    // Slow enough for the page to show the conversation loading first, as the real service does.
    const listed = store.api.listChatMessages.getMockImplementation()!;
    store.api.listChatMessages.mockImplementationOnce(async (uid, sid) => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      return listed(uid, sid);
    });
    showPage();
    await screen.findByText("Loading conversation...");
    await screen.findByText("الرسالة الأحدث في", { exact: false });
    const area = screen.getByTestId("chat-messages");
    const drawn = () => area.querySelectorAll('[data-testid="user-message"], [data-testid="assistant-message"]').length;
    expect(drawn()).toBeLessThan(40);
    expect(screen.queryByText("message number 0")).toBeNull();
    expect(screen.getAllByTestId("assistant-message").at(-1)!.getAttribute("dir")).toBe("rtl");

    // scrolling up near the top draws the earlier ones; scrolling down does not
    const before = drawn();
    area.scrollTop = 50;
    fireEvent.scroll(area);
    expect(drawn()).toBe(before);
    area.scrollTop = 10;
    fireEvent.scroll(area);
    await waitFor(() => expect(drawn()).toBeGreaterThan(before));

    fetchMock.mockResolvedValueOnce(answered("ok"));
    await ask("one more");
    await screen.findByText("ok");
    expect(sentMessages().slice(1)).toHaveLength(201);
    expect(sentMessages()[1].content).toBe("message number 0");
  });

  it("opens the most recently updated session at once", async () => {
    store.seed("Older chat", [{ role: "user", content: "old question" }]);
    store.seed("Newest chat", [
      { role: "user", content: "What is 2FA?" },
      { role: "assistant", content: "A **second** factor." },
    ]);
    showPage();
    await screen.findByText("What is 2FA?");
    expect(screen.getByTestId("chat-title").textContent).toBe("Newest chat");
    expect(screen.getAllByTestId("session-entry").map((e) => e.textContent)).toEqual([
      expect.stringContaining("Newest chat"),
      expect.stringContaining("Older chat"),
    ]);
    expect(screen.getAllByTestId("session-entry")[0].textContent).toContain("2m ago");
    expect(screen.getByText("second").tagName).toBe("STRONG");
    expect(screen.queryByTestId("recent-conversations")).toBeNull();
  });

  it("starts a session from a new chat, sends the welcome as history, stores the answer and reports the chat", async () => {
    useProgressStore.setState({
      progress: { xp: 650, level: 4, totalScore: 650, streakDays: 1, lastActiveDate: "" },
      levelInfo: getLevelInfo(650),
    });
    fetchMock.mockResolvedValue(answered("Use a ", "password manager."));
    showPage();
    await settle();
    expect(screen.getByText("No conversations yet")).toBeTruthy();
    const question = "How should I store my passwords safely at home?";
    await ask(question);
    await screen.findByText("password manager.", { exact: false });

    expect(store.api.createChatSession).toHaveBeenCalledWith("u1", "How should I store my passwords safely a...");
    const [row] = store.rows.values();
    expect(row.messages).toEqual([
      { role: "user", content: question },
      { role: "assistant", content: "Use a password manager." },
    ]);
    const sent = sentMessages();
    expect(sent.map((m) => m.role)).toEqual(["system", "assistant", "user"]);
    expect(sent[0].content).toContain("- Current Tier: SILVER (Levels 4-6 - Intermediate features)");
    expect(sent[1].content).toMatch(/^Hey there! 👋 I'm your Cyber Hygiene buddy/);
    expect(track).toHaveBeenCalledWith("chat_ai", { message: question.slice(0, 50) });
    expect(screen.getByTestId("chat-title").textContent).toBe("How should I store my passwords safely a...");
    expect((screen.getByTestId("chat-input") as HTMLInputElement).disabled).toBe(false);
  });

  it("stores an answer in the session it was asked in while the user reads another one", async () => {
    const other = store.seed("Other chat", [{ role: "user", content: "other question" }]);
    const asking = store.seed("Asking chat", [{ role: "user", content: "first question" }]);
    const stream = gatewayStream();
    fetchMock.mockResolvedValue(stream.response);
    showPage();
    await screen.findByText("first question");
    await ask("What is phishing?");
    await act(async () => stream.piece("Phishing is "));
    await screen.findByText("Phishing is");

    fireEvent.click(screen.getAllByTestId("session-entry").find((e) => e.textContent?.includes("Other chat"))!);
    await screen.findByText("other question");
    await act(async () => stream.piece("a trick."));
    expect(screen.queryByText(/Phishing is/)).toBeNull();
    expect((screen.getByTestId("chat-input") as HTMLInputElement).disabled).toBe(true);

    // Back in the asking session the arriving answer shows and keeps growing.
    fireEvent.click(screen.getAllByTestId("session-entry").find((e) => e.textContent?.includes("Asking chat"))!);
    await screen.findByText("Phishing is a trick.");
    await act(async () => {
      stream.piece(" Stay alert!");
      stream.end();
    });
    await screen.findByText("Phishing is a trick. Stay alert!");
    expect(store.rows.get(asking)!.messages.at(-1)).toEqual({ role: "assistant", content: "Phishing is a trick. Stay alert!" });
    expect(store.rows.get(other)!.messages).toHaveLength(1);
  });

  it("still stores the answer after the page is left, and the input works on return", async () => {
    const stream = gatewayStream();
    fetchMock.mockResolvedValueOnce(stream.response);
    const page = showPage();
    await settle();
    await ask("Quick question");
    page.unmount();
    await act(async () => {
      stream.piece("Stored anyway.");
      stream.end();
    });
    await waitFor(() => expect([...store.rows.values()][0].messages).toHaveLength(2));

    showPage();
    await screen.findByText("Stored anyway.");
    expect((screen.getByTestId("chat-input") as HTMLInputElement).disabled).toBe(false);
  });

  it("shows the arriving answer after the page is left and opened again, then the stored one, without reopening", async () => {
    const stream = gatewayStream();
    fetchMock.mockResolvedValueOnce(stream.response);
    const page = showPage();
    await settle();
    await ask("Tell me slowly");
    await act(async () => stream.piece("Part one, "));
    await screen.findByText("Part one,");
    page.unmount();
    await act(async () => stream.piece("part two, "));

    showPage();
    await screen.findByText("Part one, part two,");
    expect(screen.getAllByTestId("user-message").map((m) => m.textContent)).toEqual(["Tell me slowly"]);
    expect((screen.getByTestId("chat-input") as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByTestId("answer-arriving")).toBeTruthy();
    await act(async () => {
      stream.piece("the end.");
      stream.end();
    });
    await screen.findByText("Part one, part two, the end.");
    await waitFor(() => expect((screen.getByTestId("chat-input") as HTMLInputElement).disabled).toBe(false));
    expect(screen.queryByTestId("answer-arriving")).toBeNull();
    expect([...store.rows.values()][0].messages.at(-1)).toEqual({ role: "assistant", content: "Part one, part two, the end." });
    expect(store.api.listChatMessages).toHaveBeenCalledTimes(1);
  });

  it("shows a refused request as an error message and stores nothing for it", async () => {
    fetchMock.mockResolvedValue(new Response('{"error":"bad key"}', { status: 401 }));
    showPage();
    await settle();
    await ask("Hello?");
    await screen.findByText("Error: OpenRouter API error (401): bad key");
    const [row] = store.rows.values();
    expect(row.messages).toEqual([{ role: "user", content: "Hello?" }]);
    expect(track).not.toHaveBeenCalled();
  });

  it("deletes only on a second click within 3 seconds, and a deleted current session leaves a new chat", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    store.seed("Keep me", []);
    const doomed = store.seed("Delete me", [{ role: "user", content: "bye" }]);
    showPage();
    await act(async () => vi.advanceTimersByTimeAsync(10));
    const deleteButton = () => within(screen.getAllByTestId("session-entry")[0].parentElement!).getByTestId("session-delete");

    fireEvent.click(deleteButton());
    expect(deleteButton().getAttribute("title")).toBe("Click again to confirm");
    await act(async () => vi.advanceTimersByTimeAsync(3000));
    expect(deleteButton().getAttribute("title")).toBe("Delete chat");
    fireEvent.click(deleteButton());
    expect(store.api.deleteChatSession).not.toHaveBeenCalled();

    await act(async () => {
      fireEvent.click(deleteButton());
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(store.api.deleteChatSession).toHaveBeenCalledWith("u1", doomed);
    expect(screen.getAllByTestId("session-entry")).toHaveLength(1);
    expect(screen.getByTestId("chat-title").textContent).toBe("Cyber Hygiene Expert");
    expect(screen.getByText(/I'm your Cyber Hygiene buddy/)).toBeTruthy();
  });

  it("keeps the sessions and the open conversation, or the new chat, through a change of language", async () => {
    store.seed("Older chat", [{ role: "user", content: "old question" }]);
    store.seed("Newest chat", [{ role: "user", content: "new question" }]);
    const { i18n } = showPage();
    await screen.findByText("new question");
    fireEvent.click(screen.getAllByTestId("session-entry").find((e) => e.textContent?.includes("Older chat"))!);
    await screen.findByText("old question");
    const entriesBefore = screen.getAllByTestId("session-entry");

    await act(async () => void (await i18n.changeLanguage("ar")));
    await settle();
    await screen.findByText("اسأل ريفو", { selector: "h1" });
    expect(store.api.listChatSessions).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("sessions-loading")).toBeNull();
    // The very buttons stay: a click a moment after the change still lands on its entry.
    expect(screen.getAllByTestId("session-entry")).toEqual(entriesBefore);
    expect(screen.getByText("old question")).toBeTruthy();
    expect(screen.getByTestId("chat-title").textContent).toBe("Older chat");

    fireEvent.click(screen.getByRole("button", { name: /محادثة جديدة/ }));
    await act(async () => void (await i18n.changeLanguage("en")));
    await settle();
    expect(screen.queryByText("new question")).toBeNull();
    expect(screen.queryByText("old question")).toBeNull();
    expect(store.api.listChatMessages).toHaveBeenCalledTimes(2);
  });

  it("lays out any message holding an Arabic letter right to left, in Arabic too", async () => {
    store.seed("مرحبا", [
      { role: "user", content: "Is VPN آمن?" },
      { role: "assistant", content: "Yes, mostly." },
    ]);
    showPage("ar");
    await screen.findByText("Is VPN آمن?");
    expect(screen.getByTestId("user-message").getAttribute("dir")).toBe("rtl");
    expect(screen.getByTestId("assistant-message").getAttribute("dir")).toBe("ltr");
    expect(screen.getByText("اسأل ريفو", { selector: "h1" })).toBeTruthy();
    expect((screen.getByTestId("chat-input") as HTMLInputElement).placeholder).toBe("اسأل عن النظافة الرقمية...");
  });
});
