import type { StreamEvent } from "../../core/service/stream";
import type { ChatMessage } from "../../core/types";
import { applySiteEvent, imageRunAfter, siteMessage } from "./siteTurn";

/** The list after the events, from a question already named by its turn. */
const after = (events: StreamEvent[]): ChatMessage[] =>
  events.reduce(applySiteEvent, [siteMessage({ id: "q1", role: "user", content: "Кафе" })]);

describe("the site chat's reducer", () => {
  test("answers start, take joined text, are cut or done, and keep their model", () => {
    const list = after([
      { e: "start", id: "a1", model: "claude-sonnet-5.5" },
      { e: "text", id: "a1", t: "Собрал " },
      { e: "reasoning", id: "a1", t: "думаю" },
      { e: "text", id: "a1", t: "сайт." },
      { e: "truncated", id: "a1" },
      { e: "done", id: "a1" },
      { e: "start", id: "a2", model: "m" },
      { e: "error", id: "a2", message: "Модель занята" },
      { e: "done", id: "ghost" },
    ]);
    expect(list.map((m) => [m.id, m.role, m.content, m.status, m.error, m.params])).toEqual([
      ["q1", "user", "Кафе", "done", undefined, null],
      ["a1", "assistant", "Собрал сайт.", "done", undefined, { cut: true }],
      ["a2", "assistant", "", "error", "Модель занята", null],
    ]);
    expect(list[1].model_id).toBe("claude-sonnet-5.5");
  });

  test("the final files replace the draft text, and the photos get their site names", () => {
    const photo = { name: "img/a.png", type: "image/png", url: "/u/a.png", size: 1 };
    const list = after([
      { e: "start", id: "a1", model: "m" },
      { e: "text", id: "a1", t: "черновик" },
      { e: "files", id: "a1", content: "итог" },
      { e: "siteatts", questionId: "q1", attachments: [photo] },
    ]);
    expect(list[0].attachments).toEqual([photo]);
    expect(list[1].content).toBe("итог");
  });

  test("the picture run", () => {
    expect(imageRunAfter({ e: "siteimg", phase: "start", id: "a1", n: 3 })).toEqual({
      id: "a1",
      t: "Рисую картинки для сайта…",
      done: 0,
      n: 3,
    });
    expect(imageRunAfter({ e: "siteimg", phase: "progress", id: "a1", done: 2, n: 3 })?.t).toBe(
      "Рисую картинки для сайта… 2 из 3",
    );
    expect(imageRunAfter({ e: "siteimg", phase: "end", id: "a1", t: "Готово" })).toEqual({
      id: "a1",
      t: "Готово",
    });
    expect(imageRunAfter({ e: "siteimg", phase: "end" })).toBeNull();
  });
});
