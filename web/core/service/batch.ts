// Batching of stream events: the list is re-rendered at most every 50 ms while an answer streams
// (140 ms once a long answer is under way), and at once for the events that change a message's
// status.
import type { StreamEvent } from "./stream";

export const CHAT_BATCH_MS = 50;
export const CHAT_BATCH_SLOW_MS = 140;
/** Text of the batches' first chunks within one turn after which batches wait the longer time. */
export const CHAT_BATCH_SLOW_AFTER = 6_000;

const IMMEDIATE = new Set(["start", "done", "error", "pending"]);

export interface BufferedEvent {
  event: StreamEvent;
  /** The `start` of a merge request: the new answer is the merged one. */
  merge: boolean;
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const pageTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/**
 * Buffers the events of one turn and hands them on in order, in batches. Consecutive text (or
 * reasoning) pieces of one message are joined into one piece as they arrive, so that a batch of
 * thousands of small pieces changes the message once; applying the joined piece gives the same
 * message as applying every piece in order.
 */
export class EventBatcher {
  private buffer: BufferedEvent[] = [];
  /** The last buffered item when it is a joined piece of this batcher's own. */
  private joined: { e: string; id: string; t: string } | null = null;
  private timer: unknown = null;
  private textChars = 0;

  constructor(
    private readonly apply: (batch: BufferedEvent[]) => void,
    private readonly timers: Timers = pageTimers,
  ) {}

  push(event: StreamEvent, merge = false): void {
    const e = event.e;
    if ((e === "text" || e === "reasoning") && typeof event.t === "string" && typeof event.id === "string") {
      const last = this.joined;
      if (last !== null && last.id === event.id && last.e === e) last.t += event.t;
      else {
        this.joined = { e, id: event.id, t: event.t };
        this.buffer.push({ event: this.joined, merge });
      }
    } else {
      this.joined = null;
      this.buffer.push({ event, merge });
      if (IMMEDIATE.has(e)) {
        this.flush();
        return;
      }
    }
    if (this.timer === null) this.arm(event);
  }

  private arm(event: StreamEvent): void {
    // Only the chunk that opens a batch counts towards the turn's length.
    if (event.e === "text" && typeof event.t === "string") this.textChars += event.t.length;
    const wait = this.textChars > CHAT_BATCH_SLOW_AFTER ? CHAT_BATCH_SLOW_MS : CHAT_BATCH_MS;
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.flush();
    }, wait);
  }

  flush(): void {
    if (this.timer !== null) {
      this.timers.clear(this.timer);
      this.timer = null;
    }
    if (this.buffer.length === 0) return;
    const batch = this.buffer;
    this.buffer = [];
    this.joined = null;
    this.apply(batch);
  }

  /** Drops whatever is buffered (the screen went away). */
  cancel(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.buffer = [];
    this.joined = null;
  }
}
