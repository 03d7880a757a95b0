// Push-to-talk dictation over the fake desktop shell, which hides the pill on a paste as the native
// host does: the clipboard fallback shows the pill again with its message, and a text whose press
// was superseded while it was transcribed is pasted before the newer one's, never dropped.
import { afterEach, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost, type FakeHost } from "../../core/testing/fakeHost";

let host: FakeHost;

afterEach(() => removeFakeHost());

/** A recorder whose transcription the test settles. */
class HeldRecorder {
  static made: HeldRecorder[] = [];
  settle: (text: string) => void = () => {};
  started = false;
  constructor() {
    HeldRecorder.made.push(this);
  }
  async start() {
    this.started = true;
  }
  stop() {
    return new Promise<string>((resolve) => (this.settle = resolve));
  }
}

async function dictation(paste: "pasted" | "clipboard" = "pasted") {
  vi.resetModules();
  HeldRecorder.made = [];
  host = installFakeHost({ token_get: () => "t", paste_text: () => paste }, "https://app.localhost", {
    label: "dictate",
  });
  const { Dictation, ON_CLIPBOARD_TEXT, NOTHING_HEARD_TEXT } = await import("./dictation");
  const d = new Dictation({ recorder: () => new HeldRecorder() });
  return { d, ON_CLIPBOARD_TEXT, NOTHING_HEARD_TEXT };
}

const pasted = () => host.callsOf("paste_text").map((a) => a.text);

it("a paste that fell back to the clipboard shows the hidden pill again with its message", async () => {
  const { d, ON_CLIPBOARD_TEXT } = await dictation("clipboard");
  await d.handle("start");
  const stopped = d.handle("stop");
  HeldRecorder.made[0]!.settle("привет");
  await stopped;
  expect(pasted()).toEqual(["привет"]);
  expect(d.state.get()).toEqual({ phase: "err", message: ON_CLIPBOARD_TEXT });
  await vi.waitFor(() => expect(host.callsOf("plugin:window|show")).toHaveLength(1));
  expect(host.visible).toBe(true);
});

it("a pasted text hides the pill and says nothing more", async () => {
  const { d } = await dictation();
  await d.handle("start");
  const stopped = d.handle("stop");
  HeldRecorder.made[0]!.settle("привет");
  await stopped;
  expect(pasted()).toEqual(["привет"]);
  expect(d.state.get().phase).toBe("idle");
  expect(host.visible).toBe(false);
  expect(host.callsOf("plugin:window|show")).toEqual([]);
});

it("a superseded text is pasted before the newer one", async () => {
  const { d } = await dictation();
  await d.handle("start");
  const first = d.handle("stop");
  await d.handle("start"); // a new press while the first is transcribed
  HeldRecorder.made[0]!.settle("первая");
  await first;
  expect(pasted()).toEqual([]);
  expect(d.state.get().phase).toBe("rec");
  const second = d.handle("stop");
  HeldRecorder.made[1]!.settle("вторая");
  await second;
  expect(pasted()).toEqual(["первая вторая"]);
});

it.each([
  ["the newer press heard nothing", "", "err"],
  ["the newer press has already pasted", "вторая", "idle"],
])("a superseded text that comes back after %s is pasted at once", async (_, newer, between) => {
  const { d } = await dictation();
  await d.handle("start");
  const first = d.handle("stop");
  await d.handle("start");
  const second = d.handle("stop");
  HeldRecorder.made[1]!.settle(newer);
  await second;
  expect(d.state.get().phase).toBe(between);
  HeldRecorder.made[0]!.settle("первая");
  await first;
  expect(pasted()).toEqual(newer ? [newer, "первая"] : ["первая"]);
  expect(d.state.get().phase).toBe("idle");
});

it("keys let go while the token is read end the press: the microphone is never opened", async () => {
  const { d, NOTHING_HEARD_TEXT } = await dictation();
  let give: (token: string) => void = () => {};
  host.handlers.token_get = () => new Promise((resolve) => (give = resolve));
  const started = d.handle("start");
  const stopped = d.handle("stop");
  HeldRecorder.made[0]!.settle("");
  await stopped;
  host.handlers.token_get = () => "t";
  give("t");
  await started;
  expect(HeldRecorder.made.map((r) => r.started)).toEqual([false]);
  expect(d.state.get()).toEqual({ phase: "err", message: NOTHING_HEARD_TEXT });
  // The next press records as usual.
  await d.handle("start");
  expect(d.state.get().phase).toBe("rec");
  expect(HeldRecorder.made[1]!.started).toBe(true);
});
