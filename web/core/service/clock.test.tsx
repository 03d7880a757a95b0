import { renderHook } from "@testing-library/react";
import { ManualClock, debounce, defer, sleep, useTimer } from "./clock";

describe("the clock's short waits", () => {
  it("debounces: only the last call runs, once its wait has passed; cancel drops it, flush runs it now", () => {
    const clock = new ManualClock();
    const seen: string[] = [];
    const d = debounce(100, (s: string) => seen.push(s), clock);
    d.call("a");
    clock.advance(60);
    d.call("b");
    clock.advance(60);
    expect(seen).toEqual([]);
    clock.advance(40);
    expect(seen).toEqual(["b"]);
    d.call("c");
    d.cancel();
    clock.advance(500);
    d.call("d");
    d.flush();
    d.flush();
    expect(seen).toEqual(["b", "d"]);
    expect(clock.pending).toBe(0);
  });

  it("defers to the next turn and can be called off", () => {
    const clock = new ManualClock();
    let runs = 0;
    defer(() => runs++, clock);
    defer(() => runs++, clock)();
    expect(runs).toBe(0);
    clock.advance(0);
    expect(runs).toBe(1);
  });

  it("sleeps until its time, and an abort ends the sleep with the signal's reason", async () => {
    const clock = new ManualClock();
    const done = vi.fn();
    void sleep(50, { clock }).then(done);
    clock.advance(49);
    await Promise.resolve();
    expect(done).not.toHaveBeenCalled();
    clock.advance(1);
    await Promise.resolve();
    expect(done).toHaveBeenCalled();

    const abort = new AbortController();
    const cut = sleep(50, { clock, signal: abort.signal });
    abort.abort(new DOMException("stop", "AbortError"));
    await expect(cut).rejects.toMatchObject({ name: "AbortError" });
    expect(clock.pending).toBe(0);
    await expect(sleep(10, { clock, signal: abort.signal })).rejects.toMatchObject({ name: "AbortError" });
  });

  it("keeps a component's one timer: a new start replaces the waiting one, unmounting cancels it", () => {
    const clock = new ManualClock();
    const seen: string[] = [];
    const { result, unmount } = renderHook(() => useTimer(clock));
    result.current.start(100, () => seen.push("first"));
    result.current.start(100, () => seen.push("second"));
    clock.advance(100);
    expect(seen).toEqual(["second"]);
    result.current.start(100, () => seen.push("late"));
    unmount();
    clock.advance(100);
    expect(seen).toEqual(["second"]);
    expect(clock.pending).toBe(0);
  });
});
