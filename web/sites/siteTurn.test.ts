import type { ChatMessage } from "../core/types";
import type { Timers } from "../core/service/batch";
import { siteMessage, SiteTurn, TEXT_FLUSH_MS, type SiteImageRun } from "./siteTurn";

/** A turn over a plain message list with timers the test runs by hand. */
function harness() {
  let list: ChatMessage[] = [siteMessage({ id: "tmp-1", role: "user", content: "Кафе" })];
  let renders = 0;
  let run: SiteImageRun | null = null;
  const pending: Array<{ fn: () => void; ms: number } | null> = [];
  const timers: Timers = {
    set: (fn, ms) => pending.push({ fn, ms }) - 1,
    clear: (h) => void (pending[h as number] = null),
  };
  const events: string[] = [];
  const turn = new SiteTurn(
    "tmp-1",
    {
      setMessages: (update) => {
        const next = update(list);
        if (next !== list) renders++;
        list = next;
      },
      onNewChat: (id) => events.push("new " + id),
      onTitle: (id, t) => events.push("title " + id + " " + t),
      setImageRun: (update) => (run = update(run)),
    },
    timers,
  );
  const fire = () => {
    const due = pending.map((t, i) => [t, i] as const).filter(([t]) => t);
    for (const [t, i] of due) {
      pending[i] = null;
      t!.fn();
    }
    return due.map(([t]) => t!.ms);
  };
  return { turn, fire, events, list: () => list, renders: () => renders, run: () => run };
}

describe("site turn", () => {
  test("text chunks wait for one 80 ms flush; other events flush first and keep the order", () => {
    const h = harness();
    h.turn.handle({ e: "chat", chatId: "c1", questionId: "q1", isNew: true, attachments: [] });
    h.turn.handle({ e: "start", id: "a1", model: "claude-sonnet-5.5" });
    const before = h.renders();
    for (const t of ["Соб", "рал ", "сайт"]) h.turn.handle({ e: "text", id: "a1", t });
    h.turn.handle({ e: "reasoning", id: "a1", t: "думаю" });
    expect(h.renders()).toBe(before);
    expect(h.fire()).toEqual([TEXT_FLUSH_MS]);
    expect(h.renders()).toBe(before + 1);
    h.turn.handle({ e: "text", id: "a1", t: "." });
    h.turn.handle({ e: "truncated", id: "a1" });
    h.turn.handle({ e: "done", id: "a1" });
    h.turn.handle({ e: "title", chatId: "c1", title: "Кафе «Утро»" });
    expect(h.fire()).toEqual([]);
    expect(h.events).toEqual(["new c1", "title c1 Кафе «Утро»"]);
    expect(h.list().map((m) => [m.id, m.role, m.content, m.status, m.params])).toEqual([
      ["q1", "user", "Кафе", "done", null],
      ["a1", "assistant", "Собрал сайт.", "done", { cut: true }],
    ]);
    expect(h.list()[1].model_id).toBe("claude-sonnet-5.5");
  });

  test("the picture run, the final files and the renamed photos", () => {
    const h = harness();
    h.turn.handle({ e: "chat", chatId: "c1", questionId: "q1", isNew: false });
    h.turn.handle({ e: "start", id: "a1", model: "m" });
    h.turn.handle({ e: "siteimg", phase: "start", id: "a1", n: 3 });
    expect(h.run()).toEqual({ id: "a1", t: "Рисую картинки для сайта…", done: 0, n: 3 });
    h.turn.handle({ e: "siteimg", phase: "progress", id: "a1", done: 2, n: 3 });
    expect(h.run()?.t).toBe("Рисую картинки для сайта… 2 из 3");
    h.turn.handle({ e: "siteimg", phase: "end", id: "a1", t: "Готово" });
    expect(h.run()).toEqual({ id: "a1", t: "Готово" });
    h.turn.handle({ e: "text", id: "a1", t: "черновик" });
    h.turn.handle({ e: "files", id: "a1", content: "итог" });
    expect(h.run()).toBeNull();
    const photo = { name: "img/a.png", type: "image/png", url: "/u/a.png", size: 1 };
    h.turn.handle({ e: "siteatts", questionId: "q1", attachments: [photo] });
    expect(h.list()[0].attachments).toEqual([photo]);
    expect(h.list()[1].content).toBe("итог");
  });

  test("at the end unfinished answers are done with text, else stopped", () => {
    const h = harness();
    h.turn.handle({ e: "start", id: "a1", model: "m" });
    h.turn.handle({ e: "start", id: "a2", model: "m" });
    h.turn.handle({ e: "text", id: "a2", t: "часть" });
    h.turn.finish();
    expect(h.list().map((m) => [m.id, m.status, m.error])).toEqual([
      ["tmp-1", "done", undefined],
      ["a1", "error", "Остановлено"],
      ["a2", "done", undefined],
    ]);
    expect(h.fire()).toEqual([]);
  });
});
