import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FLOATING_FAILURES, PAGE_FAILURES, streamAssistantAnswer } from "./assistantChat";

const data = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

function streamed(chunks: string[]): Response {
  const encoder = new TextEncoder();
  return new Response(
    new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
        controller.close();
      },
    }),
  );
}

async function collect(failures = PAGE_FAILURES) {
  const pieces: string[] = [];
  for await (const piece of streamAssistantAnswer([{ role: "user", content: "hi" }], failures)) pieces.push(piece);
  return pieces;
}

const fetchMock = vi.fn();
beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  window.__ZELT_CONFIG__ = {
    aiGateway: { url: "http://127.0.0.1:9/api/v1/chat/completions", key: "k-1", referer: "https://zelt.example" },
  };
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__ZELT_CONFIG__;
});

describe("streamAssistantAnswer", () => {
  it("sends the model, the messages and stream only, with the gateway's headers", async () => {
    fetchMock.mockResolvedValue(streamed([data("ok")]));
    await collect();
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("http://127.0.0.1:9/api/v1/chat/completions");
    expect(init.headers).toEqual({
      Authorization: "Bearer k-1",
      "Content-Type": "application/json",
      "HTTP-Referer": "https://zelt.example",
      "X-Title": "ZELT Cybersecurity App",
    });
    expect(JSON.parse(String(init.body))).toEqual({
      model: "x-ai/grok-4.3",
      messages: [{ role: "user", content: "hi" }],
      stream: true,
    });
  });

  it("skips [DONE] and reads on until the body closes; drops an unfinished last line", async () => {
    const split = data("world");
    fetchMock.mockResolvedValue(
      streamed([data("Hello ").slice(0, 9), data("Hello ").slice(9), "data: [DONE]\n", "not json\n", split, data("!").trimEnd()]),
    );
    expect(await collect()).toEqual(["Hello ", "world"]);
  });

  it.each([
    [PAGE_FAILURES, 401, '{"error":"bad key"}', "OpenRouter API error (401): bad key"],
    [PAGE_FAILURES, 500, '{"error":{"message":"Internal Server Error","code":500}}', "OpenRouter API error (500): Internal Server Error"],
    // A body that is no error record is said as it came.
    [PAGE_FAILURES, 502, "<html>Bad gateway</html>\n", "OpenRouter API error (502): <html>Bad gateway</html>"],
    [PAGE_FAILURES, 500, '{"error":{"code":500}}', 'OpenRouter API error (500): {"error":{"code":500}}'],
    [PAGE_FAILURES, 503, "", "OpenRouter API error (503): "],
    [FLOATING_FAILURES, 429, "slow down", "API error: 429"],
  ])("words an unsuccessful status per caller (%#)", async (failures, status, body, text) => {
    fetchMock.mockResolvedValue(new Response(body, { status }));
    await expect(collect(failures)).rejects.toThrow(new Error(text));
  });

  it.each([
    [PAGE_FAILURES, "Failed to get response stream."],
    [FLOATING_FAILURES, "No stream"],
  ])("fails without a body (%#)", async (failures, text) => {
    fetchMock.mockResolvedValue(new Response(null, { status: 200 }));
    await expect(collect(failures)).rejects.toThrow(new Error(text));
  });
});
