// Batching of stream events: the list is re-rendered at most every 50 ms while an answer streams
// (140 ms once a long answer is under way), and at once for the events that change a message's
// status.
import type { StreamEvent } from "../core/service/stream";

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

/** Buffers the events of one turn and hands them on in order, in batches. */
export class EventBatcher {
  private buffer: BufferedEvent[] = [];
  private timer: unknown = null;
  private textChars = 0;

  constructor(
    private readonly apply: (batch: BufferedEvent[]) => void,
    private readonly timers: Timers = pageTimers,
  ) {}

  push(event: StreamEvent, merge = false): void {
    this.buffer.push({ event, merge });
    if (IMMEDIATE.has(event.e)) {
      this.flush();
      return;
    }
    if (this.timer !== null) return;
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
    this.apply(batch);
  }

  /** Drops whatever is buffered (the screen went away). */
  cancel(): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.buffer = [];
  }
}
