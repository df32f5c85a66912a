import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseAnswer, type ParseOutcome } from "./answerParse";
import {
  OutcomeCache,
  PARSE_DEADLINE_MS,
  WORKER_START_MS,
  WorkerParser,
  type ParseReply,
  type ParseRequest,
  type WorkerLike,
} from "./answerParser";

/**
 * A worker stand-in that runs the worker's own parse, answering on the next
 * turn; a text holding "HANG" is never answered, as a parse that runs on.
 */
class StandInWorker implements WorkerLike {
  onmessage: ((event: MessageEvent<ParseReply>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  received: string[] = [];

  constructor(private readonly loads = true) {
    setTimeout(() => (this.loads ? this.reply({ ready: true }) : this.onerror?.(new Event("error"))), 0);
  }

  postMessage({ id, text }: ParseRequest): void {
    this.received.push(text);
    if (!text.includes("HANG")) setTimeout(() => this.reply({ id, outcome: parseAnswer(text) }), 0);
  }

  reply(data: ParseReply): void {
    this.onmessage?.({ data } as MessageEvent<ParseReply>);
  }

  terminate(): void {
    this.terminated = true;
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function workers(loads = true) {
  const started: StandInWorker[] = [];
  const parser = new WorkerParser(() => {
    const worker = new StandInWorker(loads);
    started.push(worker);
    return worker;
  });
  return { parser, started };
}

// Moves the clock by `ms`, then on in single steps (each worker turn is one) until `promise` settles.
async function settled<T>(promise: Promise<T>, ms = 0): Promise<T> {
  let done = false;
  void promise.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(ms);
  for (let step = 0; !done && step < 10; step++) await vi.advanceTimersByTimeAsync(1);
  if (!done) throw new Error("the parse did not settle");
  return promise;
}

describe("the worker parser", () => {
  it("answers what the worker's parse answers, and keeps it for the same text", async () => {
    const { parser, started } = workers();
    const text = "# Title\n\n| a |\n|---|\n| 1 |\n";
    expect(parser.peek(text)).toBeUndefined();
    expect(await settled(parser.parse(text, {}))).toEqual(parseAnswer(text));
    expect(parser.peek(text)).toEqual(parseAnswer(text));
    await settled(parser.parse(text, {}));
    expect(started).toHaveLength(1);
    expect(started[0].received).toEqual([text]);
  });

  it("ends a parse that passes the deadline with its worker, shows its block as text, and parses on in a fresh worker", async () => {
    const { parser, started } = workers();
    const slow = parser.parse("HANG a block that never ends", {});
    const next = parser.parse("After it", {});
    await vi.advanceTimersByTimeAsync(PARSE_DEADLINE_MS - 1);
    expect(started[0].terminated).toBe(false);
    expect(await settled(slow, 1)).toEqual({ kind: "flat", why: "deadline" });
    expect(started[0].terminated).toBe(true);
    expect(await settled(next)).toEqual(parseAnswer("After it"));
    expect(started).toHaveLength(2);
    // A late reply of the ended worker changes nothing.
    started[0].reply({ id: 1, outcome: parseAnswer("HANG") });
    expect(parser.peek("HANG a block that never ends")).toEqual({ kind: "flat", why: "deadline" });
  });

  it("parses only the newest waiting text of a growing block", async () => {
    const { parser, started } = workers();
    const block = {};
    const first = parser.parse("Grow", block);
    const middle = parser.parse("Growing", block);
    const other = parser.parse("Another block", {});
    const newest = parser.parse("Growing on", block);
    expect(await settled(middle)).toBeNull();
    expect(await settled(first)).toEqual(parseAnswer("Grow"));
    expect(await settled(newest)).toEqual(parseAnswer("Growing on"));
    expect(await settled(other)).toEqual(parseAnswer("Another block"));
    expect(started[0].received).toEqual(["Grow", "Another block", "Growing on"]);
  });

  it("stops starting workers that fail to load, and shows every block as text", async () => {
    const { parser, started } = workers(false);
    for (let i = 0; i < 5; i++) expect(await settled(parser.parse(`Block ${i}`, {}))).toEqual({ kind: "flat", why: "failed" });
    expect(started).toHaveLength(3);
  });

  it("counts a worker that never says it is ready as failed", async () => {
    const parser = new WorkerParser(() => ({ onmessage: null, onerror: null, postMessage: vi.fn(), terminate: vi.fn() }));
    const pending = parser.parse("Text", {});
    expect(await settled(pending, WORKER_START_MS)).toEqual({ kind: "flat", why: "failed" });
  });
});

describe("the kept outcomes", () => {
  const tree = (size: number): ParseOutcome => ({ kind: "tree", nodes: [], size });

  it("drop the oldest first once the characters or the nodes pass their bound, and a read keeps an entry young", () => {
    const cache = new OutcomeCache(10, 100);
    cache.set("aaaa", tree(40));
    cache.set("bbbb", tree(40));
    cache.get("aaaa");
    // Nodes past 100: the least recently used goes.
    cache.set("cc", tree(40));
    expect([cache.get("aaaa"), cache.get("bbbb"), cache.get("cc")].map(Boolean)).toEqual([true, false, true]);
    // Characters past 10.
    cache.set("dddddd", tree(1));
    expect([cache.get("aaaa"), cache.get("cc"), cache.get("dddddd")].map(Boolean)).toEqual([false, true, true]);
    // Set again, an entry counts once.
    cache.set("cc", tree(40));
    cache.set("cc", tree(40));
    cache.set("e", tree(50));
    expect([cache.get("cc"), cache.get("dddddd"), cache.get("e")].map(Boolean)).toEqual([true, true, true]);
  });
});
