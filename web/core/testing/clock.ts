// Driving a manual clock through code that waits on it between real requests.
import type { ManualClock } from "../service/clock";

/**
 * Moves `clock` on to each timer as soon as one is armed (after `realMs` of real time, for a
 * stand-in that works in real time meanwhile), until `work` settles, and returns what `work` gave
 * with the pauses the clock was moved by. Between timers the real requests run.
 */
export async function runPauses<T>(
  clock: ManualClock,
  work: Promise<T>,
  { realMs = 0 } = {},
): Promise<{ value: T; pauses: number[] }> {
  let settled = false;
  work.then(
    () => (settled = true),
    () => (settled = true),
  );
  const pauses: number[] = [];
  while (!settled) {
    const next = clock.nextIn();
    if (next === undefined) await new Promise((r) => setTimeout(r, 5));
    else {
      if (realMs > 0) await new Promise((r) => setTimeout(r, realMs));
      pauses.push(next);
      clock.advance(next);
    }
  }
  return { value: await work, pauses };
}

/** The requests of a log that began before the one before them had been answered. */
export function overlapping<R extends { time: number; endTime?: number }>(requests: R[]): R[] {
  return requests.filter((r, i) => i > 0 && (requests[i - 1].endTime ?? Infinity) > r.time);
}
