// The assistant's own streamed requests to the AI gateway (the assistant page and
// the floating assistant): no temperature or token limit, and "[DONE]" does not
// end the reading; each caller words its failures its own way.
import { getConfig } from "./config";
import { DEFAULT_AI_MODEL, readChatStream, type ChatMessage } from "./aiGateway";

export const ASSISTANT_MODEL = DEFAULT_AI_MODEL;
const APP_TITLE = "ZELT Cybersecurity App";

export interface AssistantFailureTexts {
  /** The error text for an unsuccessful status; may read the body. */
  status: (response: Response) => Promise<string>;
  noBody: string;
}

/**
 * What an unsuccessful answer's body says: the gateway's own message when the
 * body is its JSON error record, else the body as it came.
 */
export function gatewayErrorDetail(body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    const error = typeof parsed === "object" && parsed !== null ? (parsed as { error?: unknown }).error : undefined;
    const message = typeof error === "object" && error !== null ? (error as { message?: unknown }).message : error;
    if (typeof message === "string" && message.trim() !== "") return message.trim();
  } catch {
    // not JSON: the body itself is the detail
  }
  return body.trim();
}

export const PAGE_FAILURES: AssistantFailureTexts = {
  status: async (response) => `OpenRouter API error (${response.status}): ${gatewayErrorDetail(await response.text().catch(() => ""))}`,
  noBody: "Failed to get response stream.",
};

export const FLOATING_FAILURES: AssistantFailureTexts = {
  status: async (response) => `API error: ${response.status}`,
  noBody: "No stream",
};

export async function* streamAssistantAnswer(messages: readonly ChatMessage[], failures: AssistantFailureTexts): AsyncGenerator<string> {
  const { url, key, referer } = getConfig().aiGateway;
  const response = await fetch(url, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${key}`,
      "Content-Type": "application/json",
      "HTTP-Referer": referer,
      "X-Title": APP_TITLE,
    },
    body: JSON.stringify({ model: ASSISTANT_MODEL, messages, stream: true }),
  });
  if (!response.ok) throw new Error(await failures.status(response));
  if (!response.body) throw new Error(failures.noBody);
  yield* readChatStream(response.body, { untilDone: false });
}
