// The pages' clock: the one place that turns "later" into a browser timer. Pollers, back-off,
// debounce and the screens' short waits (a "copied" mark, a focus after a pane opens) take a Clock,
// so tests drive them with a manual one instead of waiting.
import { useEffect, useMemo, useRef } from "react";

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

/** Runs `fn` after the work in hand, once the page has had its turn to lay out and paint. */
export function defer(fn: () => void, clock: Clock = pageClock): () => void {
  return clock.after(0, fn);
}

/**
 * Runs `fn` in a task after the page's next frame; a page that paints no frames (a hidden window)
 * goes on after `ms` all the same.
 */
export function afterFrame(fn: () => void, ms = 100, clock: Clock = pageClock): () => void {
  let done = false;
  let cancelTask = () => {};
  const run = () => {
    if (done) return;
    done = true;
    cancelWait();
    fn();
  };
  const frame = requestAnimationFrame(() => (cancelTask = clock.after(0, run)));
  const cancelWait = clock.after(ms, run);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    cancelTask();
    cancelWait();
  };
}

/** A promise that settles after `ms`; with `signal`, it rejects with the signal's reason on abort. */
export function sleep(
  ms: number,
  { clock = pageClock, signal }: { clock?: Clock; signal?: AbortSignal } = {},
) {
  return new Promise<void>((done, fail) => {
    if (signal?.aborted) return fail(signal.reason);
    const stop = () => {
      cancel();
      fail(signal?.reason);
    };
    const cancel = clock.after(ms, () => {
      signal?.removeEventListener("abort", stop);
      done();
    });
    signal?.addEventListener("abort", stop, { once: true });
  });
}

/** A call put off until `ms` pass without another: each `call` starts the wait again. */
export interface Debounced<A extends unknown[]> {
  call(...args: A): void;
  /** Drops the waiting call. */
  cancel(): void;
  /** Runs the waiting call now, if there is one. */
  flush(): void;
}

export function debounce<A extends unknown[]>(
  ms: number,
  fn: (...args: A) => void,
  clock: Clock = pageClock,
): Debounced<A> {
  let waiting: { args: A; cancel: () => void } | null = null;
  const run = () => {
    const now = waiting;
    waiting = null;
    if (now) fn(...now.args);
  };
  return {
    call(...args) {
      waiting?.cancel();
      waiting = { args, cancel: clock.after(ms, run) };
    },
    cancel() {
      waiting?.cancel();
      waiting = null;
    },
    flush() {
      waiting?.cancel();
      run();
    },
  };
}

/** A component's one-shot timer: `start` replaces the one waiting, and unmounting cancels it. */
export interface Timer {
  start(ms: number, fn: () => void): void;
  cancel(): void;
}

/**
 * A timer that belongs to a component, so nothing it set fires into a screen that is gone (a
 * "copied" mark switched off, a field focused, a panel opened after a pause).
 */
export function useTimer(clock: Clock = pageClock): Timer {
  const cancel = useRef<(() => void) | null>(null);
  useEffect(
    () => () => {
      cancel.current?.();
      cancel.current = null;
    },
    [],
  );
  return useMemo(
    () => ({
      start(ms, fn) {
        cancel.current?.();
        cancel.current = clock.after(ms, () => {
          cancel.current = null;
          fn();
        });
      },
      cancel() {
        cancel.current?.();
        cancel.current = null;
      },
    }),
    [clock],
  );
}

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

  /** How long until the next timer falls due, or undefined when none waits. */
  nextIn(): number | undefined {
    let at = Infinity;
    for (const timer of this.due.values()) at = Math.min(at, timer.at);
    return at === Infinity ? undefined : at - this.time;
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
