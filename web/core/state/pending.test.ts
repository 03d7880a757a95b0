import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import type { ChatMessage } from "../types";
import type * as PendingModule from "./pending";
import { testMessage } from "../testing/messages";

vi.mock("../service/api", async (original) => ({
  ...(await original<typeof import("../service/api")>()),
  api: vi.fn(),
}));
vi.mock("./state", () => ({ refreshMe: vi.fn(() => Promise.resolve()) }));

class FakeClock {
  time = 1_000_000;
  ticks: (() => unknown)[] = [];
  periods: number[] = [];
  now = () => this.time;
  every = (ms: number, tick: () => unknown) => {
    this.periods.push(ms);
    this.ticks.push(tick);
    return () => {};
  };
  /** Lets `ms` pass and runs the poller's tick, resolving when its round is over. */
  async advance(ms: number) {
    this.time += ms;
    await Promise.all(this.ticks.map((t) => t()));
  }
}

const message = (id: string, over: Partial<ChatMessage> = {}): ChatMessage =>
  testMessage(id, "assistant", "", { model_id: "veo-3.1-lite", ...over });

// A page with the desktop shell: commands and emitted events are recorded by the fake host.
async function page({ focused = true } = {}) {
  vi.resetModules();
  vi.resetAllMocks();
  const host = installFakeHost();
  vi.spyOn(document, "hasFocus").mockReturnValue(focused);
  const pending: typeof PendingModule = await import("./pending");
  await import("../catalog"); // the catalogue names the models in the notices
  const { api, ApiError } = await import("../service/api");
  const { refreshMe } = await import("./state");
  const clock = new FakeClock();
  pending.startPendingPoller(clock);
  const events: [string, unknown][] = [];
  const record = (e: Event) => events.push([e.type, (e as CustomEvent).detail]);
  for (const name of ["msg-update", "pending-count"]) window.addEventListener(name, record);
  onTestFinished(() => {
    for (const name of ["msg-update", "pending-count"]) window.removeEventListener(name, record);
    removeFakeHost();
  });
  return { pending, api: vi.mocked(api), ApiError, refreshMe: vi.mocked(refreshMe), clock, host, events };
}

const notifications = (host: FakeHost) => host.callsOf("notify_open");
const emitted = (host: FakeHost) =>
  host.calls.filter((c) => c.name.startsWith("emit:")).map((c) => [c.name.slice(5), c.args.payload]);
const updates = (events: [string, unknown][]) => events.filter(([type]) => type === "msg-update");

describe("pending generations", () => {
  test("a video finishing 25 s later while focused notifies once and updates screens and windows once", async () => {
    const { pending, api, refreshMe, clock, host, events } = await page({ focused: true });
    const done = message("m7", { status: "done" });
    api.mockResolvedValueOnce(message("m7", { status: "pending" })).mockResolvedValue(done);
    pending.trackPending("m7");
    expect(clock.periods).toEqual([4000]);

    await clock.advance(4000);
    expect(pending.pendingCount()).toBe(1);
    expect(updates(events)).toEqual([]);

    await clock.advance(21_000);
    await clock.advance(4000);
    expect(api).toHaveBeenCalledWith("/api/messages/m7");
    expect(api).toHaveBeenCalledTimes(2);
    expect(notifications(host)).toEqual([
      { title: "Видео готово", body: "Veo 3.1 Lite закончил генерацию", action: "go-7", arg: null },
    ]);
    expect(updates(events)).toEqual([["msg-update", done]]);
    expect(emitted(host)).toEqual([["msg-update-remote", done]]);
    expect(refreshMe).toHaveBeenCalledTimes(1);
    expect(pending.pendingCount()).toBe(0);
  });

  test.each([
    ["an image after 10 s while focused", "nano-banana", 10_000, true, null],
    [
      "an image after 10 s in the background",
      "nano-banana",
      10_000,
      false,
      ["Картинка готова", "Nano Banana закончил генерацию"],
    ],
    ["a song after 3 min", "suno", 180_000, true, ["Песня готова", "Suno закончил генерацию"]],
    [
      "a voice-over in the background",
      "gemini-tts",
      4_000,
      false,
      ["Озвучка готова", "Gemini TTS закончил генерацию"],
    ],
    [
      "an unknown model in the background",
      "nope",
      4_000,
      false,
      ["Картинка готова", "Модель закончил генерацию"],
    ],
  ])("%s", async (_, model, after, focused, notice) => {
    const { pending, api, clock, host, events } = await page({ focused });
    api.mockResolvedValue(message("a", { model_id: model }));
    pending.trackPending("a");
    clock.time += after - 4000;
    await clock.advance(4000);
    expect(updates(events)).toHaveLength(1);
    const shown = notifications(host).map((n) => [
      (n as { title: string }).title,
      (n as { body: string }).body,
    ]);
    expect(shown).toEqual(notice ? [notice] : []);
  });

  test.each([
    ["with its error text", "Слишком длинный промпт", "Слишком длинный промпт"],
    ["without one", "", "Veo 3.1 Lite не справилась"],
  ])("a failed generation is announced %s", async (_, error, body) => {
    const { pending, api, clock, host } = await page({ focused: false });
    api.mockResolvedValue(message("f", { status: "error", error }));
    pending.trackPending("f");
    await clock.advance(4000);
    expect(notifications(host)).toEqual([{ title: "Не получилось", body, action: "go-7", arg: null }]);
  });

  test("404 and 403 drop the entry silently, other failures keep it for the next round", async () => {
    const { pending, api, ApiError, clock, host, events } = await page({ focused: false });
    api.mockImplementation(async (path: string) => {
      if (path.endsWith("/gone")) throw new ApiError("Не найдено", 404, {});
      if (path.endsWith("/theirs")) throw new ApiError("Нет доступа", 403, {});
      if (path.endsWith("/flaky")) throw new ApiError("Ошибка 502", 502, {});
      throw new Error("Нет связи с сервером - проверьте интернет");
    });
    for (const id of ["gone", "theirs", "flaky", "offline"]) pending.trackPending(id);
    await clock.advance(4000);
    await clock.advance(4000);
    expect(pending.pendingCount()).toBe(2);
    expect(api.mock.calls.map(([p]) => p)).toEqual([
      "/api/messages/gone",
      "/api/messages/theirs",
      "/api/messages/flaky",
      "/api/messages/offline",
      "/api/messages/flaky",
      "/api/messages/offline",
    ]);
    expect(updates(events)).toEqual([]);
    expect(notifications(host)).toEqual([]);
  });

  test("a slow round is not overlapped by the next tick and reports its message once", async () => {
    const { pending, api, clock, host, events } = await page({ focused: false });
    let release: (m: ChatMessage) => void = () => {};
    api.mockImplementation(() => new Promise((resolve) => (release = resolve)));
    pending.trackPending("slow");
    const first = clock.advance(4000);
    await clock.advance(4000);
    await clock.advance(4000);
    expect(api).toHaveBeenCalledTimes(1);
    release(message("slow"));
    await first;
    expect(updates(events)).toHaveLength(1);
    expect(notifications(host)).toHaveLength(1);
    await clock.advance(4000);
    expect(api).toHaveBeenCalledTimes(1);
  });

  test("a registry cleared during a round reports nothing", async () => {
    const { pending, api, clock, host, events } = await page({ focused: false });
    let release: (m: ChatMessage) => void = () => {};
    api.mockImplementation(() => new Promise((resolve) => (release = resolve)));
    pending.trackPending("x");
    const round = clock.advance(4000);
    pending.clearPending();
    release(message("x"));
    await round;
    expect(updates(events)).toEqual([]);
    expect(notifications(host)).toEqual([]);
    expect(emitted(host)).toEqual([]);
  });

  test("the first time seen is kept, order is kept, and the count is published after each change", async () => {
    const { pending, api, clock, host, events } = await page({ focused: true });
    pending.trackPendingMessages([
      message("p1", { status: "pending" }),
      message("d1"),
      message("p2", { status: "pending" }),
    ]);
    clock.time += 15_000;
    pending.trackPendingMessages([message("p1", { status: "pending" })]);
    expect(events).toEqual([]);
    await Promise.resolve();
    expect(events.map(([, n]) => n)).toEqual([2, 2, 2]);

    api.mockResolvedValue(message("p1", { model_id: "kling-4" }));
    await clock.advance(6_000);
    // 21 s since p1 was first seen: the second load did not reset its time.
    expect(notifications(host)).toHaveLength(2);
    expect(api.mock.calls.map(([p]) => p)).toEqual(["/api/messages/p1", "/api/messages/p2"]);

    pending.clearPending();
    await Promise.resolve();
    expect(events.at(-1)).toEqual(["pending-count", 0]);
  });

  test("the poller starts once per page", async () => {
    const { pending, clock } = await page();
    pending.startPendingPoller(clock);
    pending.startPendingPoller();
    expect(clock.ticks).toHaveLength(1);
  });

  test("a message id cannot leave the messages path", async () => {
    const { pending, api, clock } = await page();
    api.mockResolvedValue(message("x", { status: "pending" }));
    pending.trackPending("../chats?x=1");
    await clock.advance(4000);
    expect(api).toHaveBeenCalledWith("/api/messages/..%2Fchats%3Fx%3D1");
  });
});
