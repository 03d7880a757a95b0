import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../core/types";
import { testMessage } from "../core/testing/messages";
import {
  compactLabel,
  exportFileName,
  bubbleParts,
  followUpChips,
  GroupKeys,
  groupThreads,
  mediaFileName,
  offersMerge,
  quoteForPrompt,
} from "./threads";

const msg = (id: string, role: "user" | "assistant", extra: Partial<ChatMessage> = {}) =>
  testMessage(id, role, "текст", extra);

describe("bubbleParts", () => {
  it.each([
    ["short text", "коротко\n\nещё", [1]],
    ["paragraphs", Array.from({ length: 40 }, (_, i) => `абзац ${i} `.repeat(15)).join("\n\n"), [2, 5]],
    ["a line longer than a part", "a".repeat(5000) + "\nконец", [2, 2]],
    ["one endless line", "б".repeat(9000), [1, 1]],
  ])("cuts %s after line breaks into parts that join back to it", (_, text, [least, most = least]) => {
    const parts = bubbleParts(text);
    expect(parts.join("")).toBe(text);
    expect(parts.length).toBeGreaterThanOrEqual(least);
    expect(parts.length).toBeLessThanOrEqual(most);
    for (const p of parts.slice(0, -1)) expect(p.endsWith("\n")).toBe(true);
  });
});

describe("GroupKeys", () => {
  const keysOf = (keys: GroupKeys, list: ChatMessage[]) => groupThreads(list).map((t, i) => keys.of(t, i));

  it("keeps a temporary question's key once the service names it, and only for the same question", () => {
    const keys = new GroupKeys();
    const earlier = msg("q0", "user", { created_at: 5 });
    const temp = msg("tmp-10", "user", { created_at: 10 });
    expect(keysOf(keys, [earlier, temp])).toEqual(["q0", "tmp-10"]);
    // The service's id arrives, then the answer: the group is the same one.
    const named = { ...temp, id: "q1" };
    const answer = msg("a1", "assistant", { group_id: "q1" });
    expect(keysOf(keys, [earlier, named])).toEqual(["q0", "tmp-10"]);
    expect(keysOf(keys, [earlier, named, answer])).toEqual(["q0", "tmp-10"]);
    // Another question sent at the same moment with another text, and a marker, keep their own keys.
    const other = msg("q2", "user", { created_at: 10, content: "другой" });
    const marker = msg("c", "assistant", { params: { compact: true } });
    expect(keysOf(keys, [named, other, marker])).toEqual(["tmp-10", "q2", "c"]);
  });
});

describe("groupThreads", () => {
  it("puts answers under their question, a marker alone, and a stray answer into the last group", () => {
    const list = [
      msg("a0", "assistant"),
      msg("q1", "user"),
      msg("q2", "user"),
      msg("a1", "assistant", { group_id: "q1" }),
      msg("a2", "assistant", { group_id: "nowhere" }),
      msg("c", "assistant", { params: { compact: true, count: 3 } }),
      msg("a3", "assistant"),
    ];
    const shape = groupThreads(list).map((t) => [
      t.q?.id ?? t.compact?.id ?? null,
      t.answers.map((a) => a.id),
    ]);
    expect(shape).toEqual([
      [null, ["a0"]],
      ["q1", ["a1"]],
      ["q2", ["a2", "a3"]],
      ["c", []],
    ]);
  });

  it("offers a merge for two finished answers and not once a merged answer exists", () => {
    const [t] = groupThreads([
      msg("q", "user"),
      msg("a", "assistant", { group_id: "q" }),
      msg("b", "assistant", { group_id: "q", model_id: "gemini-4" }),
    ]);
    expect(offersMerge(t)).toBe(true);
    expect(
      offersMerge({ ...t, answers: [...t.answers, msg("m", "assistant", { params: { merged: true } })] }),
    ).toBe(false);
    expect(offersMerge({ ...t, answers: [t.answers[0], { ...t.answers[1], status: "streaming" }] })).toBe(
      false,
    );
  });
});

describe("followUpChips", () => {
  const code = "Вот функция:\n\n```python\ndef f():\n    a = 1\n    b = 2\n    return a + b\n```";
  it.each([
    [
      "a Latin answer of 100 letters",
      "a".repeat(100),
      ["Подробнее", "Приведи пример", "Переведи на русский"],
    ],
    [
      "a Russian answer",
      "Короткий ответ по-русски.",
      ["Подробнее", "Приведи пример", "Переведи на английский"],
    ],
    ["code of four lines", code, ["Добавь тесты", "Объясни", "Найди ошибки"]],
    [
      "an html page",
      "```html\n<!doctype html><html><body></body></html>\n```",
      ["Под телефон", "Тёмная тема", "Объясни"],
    ],
    ["a table", "| a | b |\n|---|---|\n| 1 | 2 |", ["Сделай выводы", "Отсортируй", "Переведи на английский"]],
    ["a list", "Шаги:\n- один\n- два\n1) три", ["Таблицей", "Подробнее", "Короче"]],
    [
      "a Latin list",
      "Steps:\n- " + "one two three ".repeat(5) + "\n- b\n- c",
      ["Таблицей", "Подробнее", "Переведи на русский"],
    ],
    ["a long text", "Слово ".repeat(250), ["Короче", "Простыми словами", "Переведи на английский"]],
    [
      "Latin only inside code",
      "Код:\n```\n" + "x".repeat(100) + "\n```",
      ["Подробнее", "Приведи пример", "Переведи на английский"],
    ],
  ])("%s", (_, text, chips) => expect(followUpChips(text)).toEqual(chips));
});

describe("labels and names", () => {
  it.each([
    [{ count: 5 }, "Контекст сжат: 5 сообщений → резюме"],
    [
      { count: 1, tokensBefore: 12345, tokensAfter: 4 },
      "Контекст сжат: 1 сообщение → резюме (≈4 токенов вместо ≈12 300)",
    ],
    [
      { count: 22, tokensBefore: 987, tokensAfter: 64 },
      "Контекст сжат: 22 сообщения → резюме (≈60 токенов вместо ≈990)",
    ],
  ])("compactLabel %o", (params, text) => expect(compactLabel({ compact: true, ...params })).toBe(text));

  it("quotes a selection line by line, with long ones cut", () => {
    expect(quoteForPrompt("  первая\n\n\n\nвторая \n")).toBe("> первая\n>\n> вторая");
    const long = quoteForPrompt("я ".repeat(1000));
    expect(long.endsWith("я…")).toBe(true);
    expect(long.length).toBeLessThan(1510);
  });

  it.each([
    [{ type: "video", url: "/api/media/v.mp4", title: "Мой: ролик?" }, "Мой ролик.mp4"],
    [{ type: "audio", url: "/api/media/a.wav?x=1" }, "qelt-42.wav"],
    [{ type: "audio", url: "/api/media/a.ogg" }, "qelt-42.mp3"],
    [{ type: "image", url: "https://x/y.jpg", title: 'a"b' }, "ab.png"],
  ] as const)("mediaFileName %o", (x, name) => expect(mediaFileName(x, 42)).toBe(name));

  it.each([
    ["report-pdf", "Отчёт Квелт.pdf"],
    ["report-docx", "Отчёт Квелт.docx"],
    ["md", "Ответ Квелт.md"],
    ["csv", "Ответ Квелт.csv"],
  ])("exportFileName %s", (f, name) => expect(exportFileName(f)).toBe(name));
});
