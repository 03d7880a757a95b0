// Batching of a turn's stream events: status changes at once, the rest every 50 ms, and every
// 140 ms once the text that opened batches passes 6,000 characters.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EventBatcher, type BufferedEvent } from "./batch";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function batcher() {
  const batches: string[][] = [];
  const b = new EventBatcher((batch: BufferedEvent[]) =>
    batches.push(batch.map(({ event, merge }) => event.e + (merge ? "*" : ""))),
  );
  return { b, batches };
}

const text = (t: string) => ({ e: "text", id: "a", t });

describe("EventBatcher", () => {
  it("flushes status events at once with what was buffered before them, in order", () => {
    const { b, batches } = batcher();
    b.push({ e: "start", id: "a" }, true);
    b.push(text("x"));
    b.push(text("y"));
    expect(batches).toEqual([["start*"]]);
    b.push({ e: "done", id: "a" });
    expect(batches).toEqual([["start*"], ["text", "done"]]);
    vi.advanceTimersByTime(1000);
    expect(batches).toHaveLength(2);
  });

  it("joins consecutive pieces of one message, keeping the order of everything else", () => {
    const seen: BufferedEvent[][] = [];
    const b = new EventBatcher((batch) => seen.push(batch));
    const original = text("При");
    b.push(original);
    b.push(text("вет"));
    b.push({ e: "reasoning", id: "a", t: "думаю" });
    b.push({ e: "reasoning", id: "a", t: "…" });
    b.push(text(", "));
    b.push({ e: "text", id: "b", t: "мир" });
    b.push({ e: "text", id: "b", t: 5 });
    b.flush();
    expect(seen[0].map((x) => x.event)).toEqual([
      { e: "text", id: "a", t: "Привет" },
      { e: "reasoning", id: "a", t: "думаю…" },
      { e: "text", id: "a", t: ", " },
      { e: "text", id: "b", t: "мир" },
      { e: "text", id: "b", t: 5 },
    ]);
    // The events as they were read are not changed.
    expect(original).toEqual(text("При"));
  });

  it("waits 50 ms from the first buffered event; later events only join the batch", () => {
    const { b, batches } = batcher();
    b.push(text("a"));
    vi.advanceTimersByTime(30);
    b.push(text("b"));
    vi.advanceTimersByTime(19);
    expect(batches).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(batches).toEqual([["text"]]);
  });

  it("waits 140 ms once the chunks that opened batches add up to more than 6,000 characters", () => {
    const { b, batches } = batcher();
    b.push(text("я".repeat(3_001)));
    vi.advanceTimersByTime(50);
    b.push(text("я".repeat(2_999))); // 6,000 characters have opened batches: not more yet
    b.push(text("я".repeat(5_000))); // inside an armed batch: not counted
    vi.advanceTimersByTime(50);
    expect(batches).toHaveLength(2);
    b.push(text("x")); // 6,001: this batch already waits longer
    vi.advanceTimersByTime(139);
    expect(batches).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(batches).toHaveLength(3);
  });
});
