// The interface's shared client of the AI gateway's chat-completions interface.
import { getConfig } from "./config";

export const DEFAULT_AI_MODEL = "x-ai/grok-4.3";

const APP_TITLE = "ZELT Cybersecurity App";
const DATA_PREFIX = "data: ";
const DONE_LINE = "data: [DONE]";

export interface ChatMessage {
  role: "system" | "user" | "assistant";
  content: string;
}

export interface ChatOptions {
  model?: string;
  temperature?: number;
  maxTokens?: number;
  systemPrompt?: string;
}

export function buildChatBody(messages: readonly ChatMessage[], options: ChatOptions = {}) {
  const sent: ChatMessage[] = options.systemPrompt ? [{ role: "system", content: options.systemPrompt }, ...messages] : [...messages];
  return {
    model: options.model ?? DEFAULT_AI_MODEL,
    messages: sent,
    temperature: options.temperature ?? 0.7,
    max_tokens: options.maxTokens ?? 2000,
    stream: true,
  };
}

/** The content piece of one complete event line, if it carries one. */
function pieceOf(line: string): string | undefined {
  try {
    const event = JSON.parse(line.slice(DATA_PREFIX.length)) as {
      choices?: { delta?: { content?: unknown } }[];
    };
    const content = event?.choices?.[0]?.delta?.content;
    return typeof content === "string" && content !== "" ? content : undefined;
  } catch {
    return undefined;
  }
}

export interface ReadChatStreamOptions {
  /** End at "data: [DONE]" (the default), or skip it and read until the body closes. */
  untilDone?: boolean;
}

/** Reads server-sent events; a last line without a line feed is dropped. */
export async function* readChatStream(
  body: ReadableStream<Uint8Array>,
  { untilDone = true }: ReadChatStreamOptions = {},
): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  let finished = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        finished = true;
        return;
      }
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split("\n");
      buffer = lines.pop() ?? "";
      for (const raw of lines) {
        const line = raw.trim();
        if (line === "" || !line.startsWith(DATA_PREFIX)) continue;
        if (line === DONE_LINE) {
          if (untilDone) return;
          continue;
        }
        const piece = pieceOf(line);
        if (piece !== undefined) yield piece;
      }
    }
  } finally {
    // Stopped early ("[DONE]" or the caller left): the rest is not read.
    if (!finished) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}

export async function* streamChat(messages: readonly ChatMessage[], options?: ChatOptions): AsyncGenerator<string> {
  const { url, key, referer } = getConfig().aiGateway;
  const response = await fetch(url, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      Authorization: `Bearer ${key}`,
      "HTTP-Referer": referer,
      "X-Title": APP_TITLE,
    },
    body: JSON.stringify(buildChatBody(messages, options)),
  });
  if (!response.ok) throw new Error(`API error: ${response.status}`);
  if (!response.body) throw new Error("No response body");
  yield* readChatStream(response.body);
}

export async function completeChat(messages: readonly ChatMessage[], options?: ChatOptions): Promise<string> {
  let answer = "";
  for await (const piece of streamChat(messages, options)) answer += piece;
  return answer;
}
