import { ChatTurn, CUT_ANSWER_TEXT, STOPPED_TEXT, type TurnEnd, type TurnQuestion } from "./turn";
import { applyStreamEvent } from "../state/messageReducer";
import { onPageEvent } from "../events";
import { signedInSuite } from "../testing/signedIn";
import type { Attachment, ChatMessage } from "../types";

const t = signedInSuite();

const photo: Attachment = { url: "/api/files/p1.png", name: "p1.png", type: "image/png", size: 10 };

/** A screen of one list, with what the turn gave back and reported. */
function screen() {
  let list: ChatMessage[] = [];
  const given: TurnQuestion[] = [];
  const failures: TurnEnd[] = [];
  const turn = new ChatTurn({
    update: (change) => (list = change(list)),
    reduce: (l, ev, qid) => applyStreamEvent(l, ev, qid),
    giveBack: (q) => given.push(q),
    onFailure: (_e, end) => failures.push(end),
  });
  return { turn, list: () => list, given, failures };
}

const ask = (text: string, attachments: Attachment[] = []) => ({
  body: { models: ["auto"], content: text, attachments },
  question: { text, attachments },
});

describe("ChatTurn", () => {
  it("shows the question at once, names it from the stream, and ends with the balance asked again", async () => {
    const x = screen();
    const ended: unknown[] = [];
    const stopListening = onPageEvent("turn-end", (d) => ended.push(d));
    const running = x.turn.run(ask("Привет"));
    expect(x.list()).toMatchObject([{ role: "user", content: "Привет" }]);
    expect(x.list()[0].id).toMatch(/^tmp-/);
    expect(x.turn.running).toBe(true);
    const result = await running;
    expect(result).toMatchObject({ end: "done", answered: true, unfinished: [] });
    expect(x.list().map((m) => [m.role, m.status])).toEqual([
      ["user", "done"],
      ["assistant", "done"],
    ]);
    expect(x.list()[0].id).toBe(result!.questionId);
    expect(x.list()[1].content).toContain("Привет");
    await vi.waitFor(() => expect(ended).toHaveLength(1));
    stopListening();
    const chat = (await t.s.log()).find((r) => r.path === "/api/chat");
    expect(chat?.json).toMatchObject({ content: "Привет", models: ["auto"] });
  });

  it.each<[string, Record<string, unknown>, TurnEnd]>([
    ["refused", { status: 402, body: { error: "Недостаточно средств" } }, "refused"],
    ["lost connection", { drop: true }, "lost"],
    ["stream cut before any answer", { cutAfterBytes: 0 }, "lost"],
  ])("gives the prompt and its photos back when %s", async (_name, fault, end) => {
    const x = screen();
    await t.s.script({ path: "/api/chat", ...fault });
    const result = await x.turn.run(ask("Сделай сайт", [photo]));
    expect(result?.end).toBe(end);
    expect(x.list()).toEqual([]);
    expect(x.given).toEqual([{ text: "Сделай сайт", attachments: [photo] }]);
    expect(x.failures).toEqual([end]);
    expect(x.turn.running).toBe(false);
  });

  const empty = { fault: "cut-after-start" };
  const partial = { cutAfterBytes: 400, chunkBytes: 40 };
  it.each<[string, "end" | "settle" | "keep", Record<string, unknown>, Partial<ChatMessage>]>([
    ["ends a cut answer as an error", "end", partial, { status: "error", error: CUT_ANSWER_TEXT }],
    ["settles a cut answer with text as done", "settle", partial, { status: "done" }],
    [
      "settles a cut answer without text as its error",
      "settle",
      empty,
      { status: "error", error: "Нет ответа" },
    ],
    ["leaves a cut answer to the screen", "keep", empty, { status: "streaming" }],
  ])("%s", async (_name, unfinished, fault, answer) => {
    const x = screen();
    await t.s.script({ path: "/api/chat", ...fault });
    const result = await x.turn.run({
      ...ask("Расскажи длинно про море и горы"),
      unfinished,
      emptyText: "Нет ответа",
    });
    expect(result?.end).toBe("cut");
    expect(result?.unfinished).toHaveLength(1);
    expect(x.list().find((m) => m.role === "assistant")).toMatchObject(answer);
    if (fault === partial) expect(x.list()[1].content).not.toBe("");
    expect(x.given).toEqual([]);
  });

  it("stops here and at the service by the rid it put into the body; the started answer keeps its text", async () => {
    const x = screen();
    await t.s.script({ path: "/api/chat", pieceDelayMs: 150 });
    const text = "Длинный ответ, пожалуйста";
    const running = x.turn.run(ask(text));
    await vi.waitFor(() => expect(x.list().some((m) => m.role === "assistant" && m.content)).toBe(true));
    x.turn.stop(["followed-1"]);
    const result = await running;
    expect(result?.end).toBe("stopped");
    expect(x.list().find((m) => m.role === "assistant")).toMatchObject({ status: "done", stopped: true });
    await vi.waitFor(async () =>
      expect((await t.s.log()).find((r) => r.path === "/api/chat/stop")?.json).toEqual({
        rid: result!.rid,
        ids: ["followed-1"],
      }),
    );
    const chat = (await t.s.log()).find((r) => r.path === "/api/chat");
    expect(chat?.json?.rid).toBe(result!.rid);
    expect(x.given).toEqual([]);
  });

  it("ends a stopped answer without text as stopped, and runs one turn at a time", async () => {
    const x = screen();
    await t.s.script({ path: "/api/chat", pieceDelayMs: 2000 });
    const running = x.turn.run(ask("Подожди"));
    expect(await x.turn.run(ask("Второй"))).toBeNull();
    await vi.waitFor(() => expect(x.list().some((m) => m.role === "assistant")).toBe(true));
    x.turn.stop();
    await running;
    expect(x.list().find((m) => m.role === "assistant")).toMatchObject({
      status: "error",
      error: STOPPED_TEXT,
    });
  });

  it("a turn let go ends here only, writes nothing more, and the next one starts at once", async () => {
    const x = screen();
    await t.s.script({ path: "/api/chat", pieceDelayMs: 100, times: 1 });
    const first = x.turn.run(ask("Отпущу"));
    await vi.waitFor(() => expect(x.list().length).toBe(2));
    const before = x.list();
    x.turn.release();
    expect(x.turn.running).toBe(false);
    const second = x.turn.run(ask("Следующий"));
    await first;
    expect((await second)?.end).toBe("done");
    expect(x.list().slice(0, 2)).toEqual(before);
    expect(x.list().map((m) => [m.role, m.status])).toEqual([
      ["user", "done"],
      ["assistant", "streaming"],
      ["user", "done"],
      ["assistant", "done"],
    ]);
    expect(x.list()[2].content).toBe("Следующий");
    expect(x.given).toEqual([]);
    expect(x.failures).toEqual([]);
    expect((await t.s.log()).some((r) => r.path === "/api/chat/stop")).toBe(false);
  });

  it("writes nothing after the screen went away", async () => {
    const x = screen();
    await t.s.script({ path: "/api/chat", pieceDelayMs: 100 });
    const running = x.turn.run(ask("Уйду"));
    await vi.waitFor(() => expect(x.list().length).toBe(2));
    const before = x.list();
    x.turn.dispose();
    await running;
    expect(x.list()).toBe(before);
    expect(x.given).toEqual([]);
  });
});
