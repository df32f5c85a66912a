import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildChatBody, completeChat, readChatStream, streamChat } from "./aiGateway";

const encoder = new TextEncoder();

/** A body delivering exactly the given chunks; records whether it was cancelled. */
function body(chunks: (string | Uint8Array)[]) {
  const state = { cancelled: false, pulled: 0 };
  const stream = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        if (state.pulled === chunks.length) return controller.close();
        const chunk = chunks[state.pulled++];
        controller.enqueue(typeof chunk === "string" ? encoder.encode(chunk) : chunk);
      },
      cancel() {
        state.cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { stream, state };
}

async function collect(chunks: (string | Uint8Array)[]) {
  const { stream, state } = body(chunks);
  const pieces: string[] = [];
  for await (const piece of readChatStream(stream)) pieces.push(piece);
  return { pieces, state };
}

const data = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

describe("readChatStream", () => {
  it("joins a data line split between chunks inside its content", async () => {
    const line = data("Hello world");
    const cut = line.indexOf("world");
    expect((await collect([line.slice(0, cut), line.slice(cut)])).pieces).toEqual(["Hello world"]);
  });

  it("decodes a character whose bytes are split between chunks once and whole", async () => {
    const bytes = encoder.encode(data("مرحبا é"));
    const cut = bytes.indexOf(0xc3) + 1; // inside the two bytes of é
    expect((await collect([bytes.slice(0, cut), bytes.slice(cut)])).pieces).toEqual(["مرحبا é"]);
  });

  it.each([
    ["exactly", "data: [DONE]\n"],
    ["with blanks around it", "   data: [DONE]  \r\n"],
  ])("ends at [DONE] %s and reads no further", async (_name, done) => {
    const { pieces, state } = await collect([data("a") + done + data("b"), data("c")]);
    expect(pieces).toEqual(["a"]);
    expect(state.cancelled).toBe(true);
    expect(state.pulled).toBe(1);
  });

  it("skips lines that carry no piece, without failing", async () => {
    const lines = [
      ": keep-alive comment\n",
      "event: message\n",
      `data:${JSON.stringify({ choices: [{ delta: { content: "no blank" } }] })}\n`,
      "data: not json\n",
      `data: ${JSON.stringify({ choices: [{ delta: {} }] })}\n`,
      data(""),
      `data: ${JSON.stringify({ error: { message: "rate limited" } })}\n`,
      "\n",
      data("kept"),
    ];
    expect((await collect(lines)).pieces).toEqual(["kept"]);
  });

  it("drops a last line without a line feed", async () => {
    expect((await collect([data("a"), data("lost").trimEnd()])).pieces).toEqual(["a"]);
  });
});

describe("buildChatBody", () => {
  it("applies the defaults, members in order", () => {
    const body = buildChatBody([{ role: "user", content: "hi" }]);
    expect(Object.keys(body)).toEqual(["model", "messages", "temperature", "max_tokens", "stream"]);
    expect(body).toEqual({
      model: "x-ai/grok-4.3",
      messages: [{ role: "user", content: "hi" }],
      temperature: 0.7,
      max_tokens: 2000,
      stream: true,
    });
  });

  it.each([
    ["an empty system prompt sends the messages alone", { systemPrompt: "" }, [{ role: "user", content: "hi" }]],
    [
      "a system prompt goes first",
      { systemPrompt: "Be brief." },
      [
        { role: "system", content: "Be brief." },
        { role: "user", content: "hi" },
      ],
    ],
  ])("%s", (_name, options, messages) => {
    expect(buildChatBody([{ role: "user", content: "hi" }], options).messages).toEqual(messages);
  });

  it("sends a given 0 as 0", () => {
    expect(buildChatBody([], { temperature: 0, maxTokens: 0 })).toMatchObject({ temperature: 0, max_tokens: 0 });
  });
});

describe("streamChat and completeChat", () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    window.__ZELT_CONFIG__ = {
      aiGateway: { url: "http://127.0.0.1:5999/api/v1/chat/completions", key: "k-123", referer: "zelt://localhost" },
    };
    fetchMock.mockReset();
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__ZELT_CONFIG__;
  });

  it("sends nothing until the caller reads, then one POST with the four headers", async () => {
    fetchMock.mockResolvedValue(new Response(body([data("Hi"), data(" there"), "data: [DONE]\n"]).stream));
    const sequence = streamChat([{ role: "user", content: "hello" }], { temperature: 0.6, maxTokens: 800 });
    expect(fetchMock).not.toHaveBeenCalled();

    const pieces: string[] = [];
    for await (const piece of sequence) pieces.push(piece);
    expect(pieces).toEqual(["Hi", " there"]);

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:5999/api/v1/chat/completions");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({
      "Content-Type": "application/json",
      Authorization: "Bearer k-123",
      "HTTP-Referer": "zelt://localhost",
      "X-Title": "ZELT Cybersecurity App",
    });
    expect(JSON.parse(init.body)).toMatchObject({ temperature: 0.6, max_tokens: 800, stream: true });
  });

  it("joins the whole answer, or answers empty text", async () => {
    fetchMock.mockResolvedValueOnce(new Response(body([data("a"), data("b"), data("c")]).stream));
    expect(await completeChat([])).toBe("abc");
    fetchMock.mockResolvedValueOnce(new Response(body(["data: [DONE]\n"]).stream));
    expect(await completeChat([])).toBe("");
  });

  it.each([401, 429, 500])("fails on status %i without reading the body", async (status) => {
    const { stream, state } = body([data("x")]);
    fetchMock.mockResolvedValue(new Response(stream, { status }));
    await expect(completeChat([])).rejects.toThrow(`API error: ${status}`);
    expect(state.pulled).toBe(0);
  });

  it("fails without a body", async () => {
    fetchMock.mockResolvedValue(new Response(null, { status: 200 }));
    await expect(completeChat([])).rejects.toThrow("No response body");
  });

  it("passes the transport's own failure on", async () => {
    fetchMock.mockRejectedValue(new TypeError("Load failed"));
    await expect(completeChat([])).rejects.toThrow("Load failed");
  });
});
