import type { StreamEvent } from "../service/stream";
import type { ChatMessage } from "../types";
import { applyStreamEvent, StreamedMessages, type ReducerEffects } from "./messageReducer";

const effects = (): ReducerEffects & { pending: string[]; titles: [string, string][] } => {
  const e = {
    pending: [] as string[],
    titles: [] as [string, string][],
    now: () => 1000,
    trackPending: (id: string) => e.pending.push(id),
    setChatTitle: (c: string, t: string) => e.titles.push([c, t]),
  };
  return e;
};
const user: ChatMessage = {
  id: "q1",
  role: "user",
  content: "вопрос",
  model_id: "m",
  group_id: null,
  attachments: [],
  sources: [],
  media: [],
  status: "done",
  created_at: 1,
  params: null,
};
const run = (events: StreamEvent[], fx = effects()) =>
  events.reduce((list, ev) => applyStreamEvent(list, ev, "q1", fx), [user]);

describe("applyStreamEvent", () => {
  it("builds an answer from start, text, reasoning, sources, tools and done", () => {
    const list = run([
      { e: "start", id: "a1", model: "gpt", auto: "gpt" },
      { e: "reasoning", id: "a1", t: "думаю" },
      { e: "text", id: "a1", t: "При" },
      { e: "text", id: "a1", t: "вет" },
      { e: "sources", id: "a1", s: [{ url: "https://x", title: "X" }] },
      { e: "sources", id: "a1", s: [{ url: "https://y", title: "Y" }] },
      { e: "tools", id: "a1", log: ["search"] },
      { e: "status", text: "ignored" },
      { e: "done", id: "a1" },
    ]);
    expect(list[0]).toBe(user);
    expect(list[1]).toEqual({
      id: "a1",
      role: "assistant",
      content: "Привет",
      reasoning: "думаю",
      model_id: "gpt",
      group_id: "q1",
      attachments: [],
      sources: [
        { url: "https://x", title: "X" },
        { url: "https://y", title: "Y" },
      ],
      media: [],
      status: "done",
      created_at: 1000,
      params: { auto: "gpt", mcp: { log: ["search"] } },
    });
  });

  it("leaves the list unchanged for an unknown id, an unknown code or a malformed field", () => {
    const list = run([{ e: "start", id: "a1", model: "x" }]);
    for (const ev of [
      { e: "text", id: "zz", t: "x" },
      { e: "nonsense", id: "a1" },
      { e: "text", id: "a1", t: 5 },
      { e: "media", id: "a1", media: "nope" },
    ]) {
      expect(applyStreamEvent(list, ev, "q1", effects())).toBe(list);
    }
  });

  it("media replaces the list, and the text only when t is not empty", () => {
    const media = [{ type: "image", url: "/api/media/a.png" }];
    const base = run([
      { e: "start", id: "a1", model: "x" },
      { e: "text", id: "a1", t: "старый" },
    ]);
    const kept = applyStreamEvent(base, { e: "media", id: "a1", media, t: "" }, null, effects());
    expect(kept[1].content).toBe("старый");
    expect(kept[1].media).toEqual(media);
    const replaced = applyStreamEvent(base, { e: "media", id: "a1", media, t: "новый" }, null, effects());
    expect(replaced[1].content).toBe("новый");
  });

  it("pending registers the message, error marks it, title goes to the chat list only", () => {
    const fx = effects();
    const list = run(
      [
        { e: "start", id: "a1", model: "x" },
        { e: "pending", id: "a1" },
        { e: "start", id: "a2", model: "x" },
        { e: "error", id: "a2", message: "Сбой" },
      ],
      fx,
    );
    expect(fx.pending).toEqual(["a1"]);
    expect(list.map((m) => m.status)).toEqual(["done", "pending", "error"]);
    expect(list[2].error).toBe("Сбой");
    expect(applyStreamEvent(list, { e: "title", chatId: "c1", title: "Новый" }, null, fx)).toBe(list);
    expect(fx.titles).toEqual([["c1", "Новый"]]);
  });
});

describe("StreamedMessages", () => {
  // Frames run when the test says so.
  const frames = () => {
    const queued: (() => void)[] = [];
    return {
      schedule: (update: () => void) => queued.push(update),
      get waiting() {
        return queued.length;
      },
      run: () => queued.splice(0).forEach((update) => update()),
    };
  };

  it("ends with the list that applying every event in turn gives", () => {
    const events: StreamEvent[] = [
      { e: "start", id: "a1", model: "gpt" },
      { e: "reasoning", id: "a1", t: "" },
      { e: "text", id: "a1", t: "Сна" },
      { e: "text", id: "zz", t: "никому" },
      { e: "reasoning", id: "a1", t: "думаю" },
      { e: "text", id: "a1", t: "чала" },
      { e: "media", id: "a1", media: [{ type: "image", url: "/api/media/a.png" }], t: "вместо" },
      { e: "text", id: "a1", t: " и ещё" },
      { e: "start", id: "a2", model: "x" },
      { e: "text", id: "a2", t: "второй" },
      { e: "text", id: "a1", t: 5 },
      { e: "title", chatId: "c1", title: "Чат" },
      { e: "done", id: "a1" },
      { e: "text", id: "a2", t: "!" },
    ];
    const fx = effects();
    const updates: ChatMessage[][] = [];
    const frame = frames();
    const stream = new StreamedMessages([user], (list) => updates.push(list), "q1", fx, frame.schedule);
    events.forEach((ev, i) => {
      stream.push(ev);
      if (i % 3 === 2) frame.run();
    });
    stream.flush();
    expect(updates.at(-1)).toEqual(run(events));
    expect(stream.messages).toBe(updates.at(-1));
    expect(fx.titles).toEqual([["c1", "Чат"]]);
  });

  it("joins the pieces of a frame in one update, and leaves the other messages as they are", () => {
    const frame = frames();
    const updates: ChatMessage[][] = [];
    const stream = new StreamedMessages(
      run([{ e: "start", id: "a1", model: "x" }]),
      (list) => updates.push(list),
      "q1",
      effects(),
      frame.schedule,
    );
    for (let i = 0; i < 100; i++) stream.push({ e: "text", id: "a1", t: String(i % 10) });
    expect(frame.waiting).toBe(1);
    expect(updates).toEqual([]);
    frame.run();
    expect(updates).toHaveLength(1);
    expect(updates[0][0]).toBe(user);
    expect(updates[0][1].content).toBe("0123456789".repeat(10));
    frame.run();
    stream.flush();
    expect(updates).toHaveLength(1);
  });

  it("reports nothing for pieces of a message it does not hold", () => {
    const frame = frames();
    const onUpdate = vi.fn();
    const stream = new StreamedMessages([user], onUpdate, "q1", effects(), frame.schedule);
    stream.push({ e: "text", id: "zz", t: "x" });
    frame.run();
    stream.flush();
    expect(onUpdate).not.toHaveBeenCalled();
    expect(stream.messages).toEqual([user]);
  });
});
