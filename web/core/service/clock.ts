// The pages' clock: the one place that turns "later" into a browser timer. Pollers, back-off and
// debounce take a Clock, so tests drive them with a manual one instead of waiting.

export interface Clock {
  now(): number;
  /** Calls `fn` once after `ms` milliseconds, unless the returned function is called first. */
  after(ms: number, fn: () => void): () => void;
  /** Calls `fn` every `ms` milliseconds until the returned function is called. */
  every(ms: number, fn: () => void): () => void;
}

export const pageClock: Clock = {
  now: () => Date.now(),
  after(ms, fn) {
    const timer = setTimeout(fn, ms);
    return () => clearTimeout(timer);
  },
  every(ms, fn) {
    const timer = setInterval(fn, ms);
    return () => clearInterval(timer);
  },
};

/** A clock that moves only when told to: `advance(ms)` runs, in time order, what falls due. */
export class ManualClock implements Clock {
  private time: number;
  private seq = 0;
  private readonly due = new Map<number, { at: number; fn: () => void; every: number }>();

  constructor(start = 0) {
    this.time = start;
  }

  now(): number {
    return this.time;
  }

  after(ms: number, fn: () => void): () => void {
    return this.add(ms, fn, 0);
  }

  every(ms: number, fn: () => void): () => void {
    return this.add(ms, fn, Math.max(1, ms));
  }

  /** How many timers wait. */
  get pending(): number {
    return this.due.size;
  }

  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      let next: [number, { at: number; fn: () => void; every: number }] | null = null;
      for (const entry of this.due)
        if (entry[1].at <= end && (!next || entry[1].at < next[1].at)) next = entry;
      if (!next) break;
      const [id, timer] = next;
      this.time = timer.at;
      if (timer.every > 0) timer.at += timer.every;
      else this.due.delete(id);
      timer.fn();
    }
    this.time = end;
  }

  private add(ms: number, fn: () => void, every: number): () => void {
    const id = ++this.seq;
    this.due.set(id, { at: this.time + Math.max(0, ms), fn, every });
    return () => void this.due.delete(id);
  }
}
