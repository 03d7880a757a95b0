import { describe, expect, it } from "vitest";
import { ManualClock } from "../core/service/clock";
import { MemoryRelease, QUIET_MS, RELEASE_EVENT } from "./memoryRelease";

function setup() {
  const clock = new ManualClock();
  const target = document.createElement("div");
  let asked = 0;
  target.addEventListener(RELEASE_EVENT, () => asked++);
  return { clock, target, release: new MemoryRelease(clock, target), asked: () => asked };
}

describe("memory release after a closed chat", () => {
  it("asks once, after the page has been quiet for the whole wait", () => {
    const { clock, release, asked } = setup();
    release.afterClose();
    clock.advance(QUIET_MS - 1);
    expect(asked()).toBe(0);
    // Chats closed one after another make one ask, after the last.
    release.afterClose();
    clock.advance(QUIET_MS - 1);
    expect(asked()).toBe(0);
    clock.advance(1);
    expect(asked()).toBe(1);
    clock.advance(10 * QUIET_MS);
    expect(asked()).toBe(1);
    expect(release.waiting).toBe(false);
  });

  it.each(["keydown", "pointerdown", "wheel"])("a %s starts the wait again", (name) => {
    const { clock, target, release, asked } = setup();
    release.afterClose();
    clock.advance(QUIET_MS - 10);
    target.dispatchEvent(new Event(name));
    clock.advance(QUIET_MS - 10);
    expect(asked()).toBe(0);
    clock.advance(10);
    expect(asked()).toBe(1);
    // Once asked, use of the page no longer counts.
    target.dispatchEvent(new Event(name));
    clock.advance(10 * QUIET_MS);
    expect(asked()).toBe(1);
  });

  it("waits while any screen streams an answer, and forgets a screen that is gone", () => {
    const { clock, release, asked } = setup();
    let streaming = true;
    release.watch(() => false);
    const gone = release.watch(() => streaming);
    release.afterClose();
    clock.advance(5 * QUIET_MS);
    expect(asked()).toBe(0);
    streaming = false;
    clock.advance(QUIET_MS);
    expect(asked()).toBe(1);
    streaming = true;
    gone();
    release.afterClose();
    clock.advance(QUIET_MS);
    expect(asked()).toBe(2);
  });
});
