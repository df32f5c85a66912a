// Where answer blocks are parsed: in a worker, so the thread that paints never
// does, and a parse that passes the deadline is ended with its worker and its
// block shown as plain text. Unit tests, whose document has no workers, put an
// in-process parser in its place.
import type { ParseOutcome } from "./answerParse";

/** How long one block's parse may take before the block is shown as its text. */
export const PARSE_DEADLINE_MS = 1000;
/** How long a new worker may take to load before the parse counts as failed. */
export const WORKER_START_MS = 15_000;

export interface AnswerParser {
  /** The outcome at once, when it is known without waiting. */
  peek(text: string): ParseOutcome | undefined;
  /**
   * The outcome of `text`; null when a newer text of the same `slot` took its
   * place before its turn came (only the newest text of a growing block counts).
   */
  parse(text: string, slot: object): Promise<ParseOutcome | null>;
  /** Drops the slot's waiting texts: its block is gone or has changed. */
  cancel(slot: object): void;
}

// Outcomes by text, the oldest dropped first past a total of characters or of
// tree nodes, so a conversation opened again, or a block drawn again, is not
// parsed again, and the kept trees stay small beside the page.
export class OutcomeCache {
  private entries = new Map<string, ParseOutcome>();
  private chars = 0;
  private nodes = 0;

  constructor(
    private readonly maxChars = 4 << 20,
    private readonly maxNodes = 200_000,
  ) {}

  get(text: string): ParseOutcome | undefined {
    const outcome = this.entries.get(text);
    if (outcome) {
      this.entries.delete(text);
      this.entries.set(text, outcome);
    }
    return outcome;
  }

  set(text: string, outcome: ParseOutcome): void {
    if (text.length > this.maxChars) return;
    this.drop(text);
    this.entries.set(text, outcome);
    this.chars += text.length;
    this.nodes += nodesOf(outcome);
    for (const [oldest] of this.entries) {
      if (this.chars <= this.maxChars && this.nodes <= this.maxNodes) break;
      this.drop(oldest);
    }
  }

  private drop(text: string): void {
    const outcome = this.entries.get(text);
    if (!outcome) return;
    this.entries.delete(text);
    this.chars -= text.length;
    this.nodes -= nodesOf(outcome);
  }
}

const nodesOf = (outcome: ParseOutcome) => (outcome.kind === "tree" ? outcome.size : 0);

/** What the parser needs of a worker (a real one, or a test's stand-in). */
export interface WorkerLike {
  postMessage(message: ParseRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<ParseReply>) => void) | null;
  onerror: ((event: Event) => void) | null;
}
export interface ParseRequest {
  id: number;
  text: string;
}
export type ParseReply = { ready: true } | { id: number; outcome: ParseOutcome };

interface Job extends ParseRequest {
  slot: object;
  resolve: (outcome: ParseOutcome | null) => void;
}

// Starts that fail in a row before the parser stops trying: every block is then its text.
const MAX_FAILED_STARTS = 3;

export class WorkerParser implements AnswerParser {
  private cache = new OutcomeCache();
  private queue: Job[] = [];
  private current: Job | null = null;
  private worker: WorkerLike | null = null;
  private ready = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private nextId = 1;
  private failedStarts = 0;

  constructor(
    private readonly startWorker: () => WorkerLike,
    private readonly deadlineMs = PARSE_DEADLINE_MS,
    private readonly startMs = WORKER_START_MS,
  ) {}

  peek(text: string): ParseOutcome | undefined {
    return this.cache.get(text);
  }

  parse(text: string, slot: object): Promise<ParseOutcome | null> {
    const known = this.cache.get(text);
    if (known) return Promise.resolve(known);
    this.cancel(slot);
    return new Promise((resolve) => {
      this.queue.push({ id: this.nextId++, text, slot, resolve });
      this.next();
    });
  }

  cancel(slot: object): void {
    this.queue = this.queue.filter((job) => {
      if (job.slot !== slot) return true;
      job.resolve(null);
      return false;
    });
  }

  private next(): void {
    while (!this.current && this.queue.length > 0) {
      const job = this.queue.shift()!;
      const known = this.cache.get(job.text);
      if (known) {
        job.resolve(known);
        continue;
      }
      if (this.failedStarts >= MAX_FAILED_STARTS) {
        job.resolve({ kind: "flat", why: "failed" });
        continue;
      }
      this.current = job;
      if (!this.worker) this.start();
      else if (this.ready) this.send(job);
    }
  }

  private start(): void {
    this.ready = false;
    try {
      const worker = this.startWorker();
      this.worker = worker;
      worker.onmessage = (event) => this.onReply(worker, event.data);
      worker.onerror = (event) => {
        event.preventDefault?.();
        this.fail(worker, "failed");
      };
      this.timer = setTimeout(() => this.fail(worker, "failed"), this.startMs);
    } catch {
      this.worker = null;
      this.failedStarts++;
      this.finish({ kind: "flat", why: "failed" });
    }
  }

  private send(job: Job): void {
    clearTimeout(this.timer);
    const worker = this.worker!;
    // The deadline runs from the moment the worker has the text.
    this.timer = setTimeout(() => this.fail(worker, "deadline"), this.deadlineMs);
    worker.postMessage({ id: job.id, text: job.text });
  }

  private onReply(worker: WorkerLike, reply: ParseReply): void {
    if (worker !== this.worker) return;
    if ("ready" in reply) {
      this.ready = true;
      this.failedStarts = 0;
      clearTimeout(this.timer);
      if (this.current) this.send(this.current);
      return;
    }
    if (!this.current || reply.id !== this.current.id) return;
    clearTimeout(this.timer);
    this.finish(reply.outcome);
  }

  /** Ends the worker (a parse past its deadline cannot be stopped any other way). */
  private fail(worker: WorkerLike, why: "deadline" | "failed"): void {
    if (worker !== this.worker) return;
    clearTimeout(this.timer);
    worker.terminate();
    this.worker = null;
    if (!this.ready) this.failedStarts++;
    this.ready = false;
    this.finish({ kind: "flat", why });
  }

  private finish(outcome: ParseOutcome): void {
    const job = this.current;
    this.current = null;
    if (job) {
      this.cache.set(job.text, outcome);
      job.resolve(outcome);
    }
    this.next();
  }
}

// Without workers nothing is parsed: every block shows as its text.
const textOnly: AnswerParser = {
  peek: () => ({ kind: "flat", why: "failed" }),
  parse: () => Promise.resolve({ kind: "flat", why: "failed" }),
  cancel: () => {},
};

let shared: AnswerParser | null = null;

/** The parser every answer view shares. */
export function answerParser(): AnswerParser {
  shared ??=
    typeof Worker === "function"
      ? new WorkerParser(() => new Worker(new URL("./answerParse.worker.ts", import.meta.url), { type: "module" }) as unknown as WorkerLike)
      : textOnly;
  return shared;
}

/** Puts another parser in the shared one's place (tests). */
export function setAnswerParser(parser: AnswerParser): void {
  shared = parser;
}
