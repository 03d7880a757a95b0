import { describe, expect, it } from "vitest";
import { testMessage } from "../core/testing/messages";
import {
  ARTIFACT_MEMO_CHARS,
  answerArtifacts,
  artifactBytes,
  artifactEditPrompt,
  artifactFileName,
  buildArtifactSeries,
  detectBlockArtifact,
  documentFromAnswer,
  findTables,
  parseFences,
  tableToCsv,
} from "./artifacts";

const lines = (n: number, f: (i: number) => string) => Array.from({ length: n }, (_, i) => f(i)).join("\n");
const python = (n: number) => "def area(w, h):\n" + lines(n - 1, (i) => `    x${i} = w * h`);
const page =
  "<!doctype html>\n<html><head><title>Лендинг</title></head>\n<body><h1>Привет</h1></body></html>";
const table = (rows: number, cols: number, title = "") =>
  (title ? title + "\n\n" : "") +
  [
    "| " + lines(cols, (i) => "К" + i).replace(/\n/g, " | ") + " |",
    "|" + "---|".repeat(cols),
    ...Array.from(
      { length: rows },
      (_, r) => "| " + Array.from({ length: cols }, (_, c) => r * c).join(" | ") + " |",
    ),
  ].join("\n");

const msg = testMessage;

describe("parseFences", () => {
  it("follows CommonMark: a longer fence holds a shorter one, tildes and backquotes do not close each other", () => {
    const text =
      "Файл:\n\n````md README.md\n# Пример\n```js\nrun()\n```\nконец\n````\n\n~~~py\nx = 1\n```\n~~~";
    const fences = parseFences(text);
    expect(fences.map((f) => [f.lang, f.meta, f.closed, f.start, f.end])).toEqual([
      ["md", "README.md", true, 2, 8],
      ["py", "", true, 10, 13],
    ]);
    expect(fences[0].content).toBe("# Пример\n```js\nrun()\n```\nконец");
    expect(fences[1].content).toBe("x = 1\n```");
  });

  it("returns a block still open without its final line break; an info string with a backquote opens none", () => {
    expect(parseFences("```html\n<p>\n")).toMatchObject([{ lang: "html", content: "<p>", closed: false }]);
    expect(parseFences("``` a`b\ncode\n```")).toMatchObject([
      { lang: "", content: "", closed: false, start: 2 },
    ]);
    expect(parseFences("    ```\nindented four: no fence")).toEqual([]);
  });
});

describe("detectBlockArtifact", () => {
  it.each([
    ["a 5-line full html page", "html", "", page + "\n\n", true, { kind: "html", title: "Лендинг" }],
    ["a 5-line python block", "python", "", python(5), true, null],
    [
      "a 15-line python block, titled by its def",
      "python",
      "",
      python(15),
      true,
      {
        kind: "code",
        title: "area",
        type: "Код · Python",
        ext: "py",
        lines: 15,
      },
    ],
    [
      "a named file in the meta text",
      "ts",
      'file="src/app.ts"',
      lines(15, (i) => `let a${i} = ${i};`),
      true,
      {
        title: "src/app.ts",
        ext: "ts",
      },
    ],
    [
      "an svg in an xml block, with its title cleaned",
      "xml",
      "",
      '<?xml version="1.0"?>\n<svg><title>Лого *тест*</title></svg>',
      true,
      {
        kind: "svg",
        title: "Лого тест",
        type: "Рисунок · SVG",
      },
    ],
    ["plain text of 30 lines", "text", "", lines(30, (i) => "строка " + i), true, null],
    ["latex", "latex", "", lines(30, (i) => "\\x" + i), true, null],
    [
      "a markdown document",
      "md",
      "",
      "\n# План *запуска*\n" + lines(20, (i) => "- пункт " + i),
      true,
      {
        kind: "doc",
        title: "План запуска",
      },
    ],
    [
      "an unknown language",
      "Zig",
      "",
      'const std = @import("std");\n' + lines(15, () => "x"),
      true,
      {
        type: "Код · Zig",
        ext: "zig",
        title: "Код Zig",
      },
    ],
    [
      "a partial page start",
      "html",
      "",
      "<!doctype html>\n<html>",
      false,
      { kind: "html", partial: true, title: "Страница" },
    ],
    [
      "sql by its table",
      "sql",
      "",
      "CREATE TABLE IF NOT EXISTS users (\n" + lines(15, (i) => `  c${i} int,`),
      true,
      {
        title: "users",
      },
    ],
    [
      "an arrow function bound to a const",
      "js",
      "",
      "// util\nexport const sum = (a, b) =>\n" + lines(14, () => "  a"),
      true,
      {
        title: "sum",
      },
    ],
  ])("%s", (_, lang, meta, content, closed, want) => {
    const a = detectBlockArtifact(lang, meta, content, closed);
    if (want === null) expect(a).toBeNull();
    else expect(a).toMatchObject(want);
  });

  it("cuts a long title to 59 characters and an ellipsis", () => {
    const title = "Очень ".repeat(20);
    const a = detectBlockArtifact("html", "", `<!doctype html>\n<title>${title}</title>`, true);
    expect(a!.title).toHaveLength(60);
    expect(a!.title.endsWith("…")).toBe(true);
  });
});

describe("tables and documents", () => {
  it("finds tables outside code with the heading above as their title", () => {
    const text =
      "## Продажи за год\n\n" + table(3, 2) + "\n\n```\n" + table(2, 2) + "\n```\n\nтекст\n" + table(1, 2);
    expect(findTables(text).map((t) => [t.title, t.rows, t.cols])).toEqual([
      ["Продажи за год", 3, 2],
      ["", 1, 2],
    ]);
  });

  it.each([
    ["4 rows and 5 columns", table(4, 5), 1],
    ["4 rows and 4 columns", table(4, 4), 0],
    ["8 rows and 2 columns", table(8, 2), 1],
  ])("a table of %s", (_, text, n) => {
    expect(answerArtifacts(text).filter((a) => a.kind === "table")).toHaveLength(n);
  });

  it("keeps what it found for a text while the texts kept stay within their size", () => {
    const small = table(9, 2, "**Цены**:");
    const first = answerArtifacts(small);
    expect(answerArtifacts(small)).toBe(first);
    // Long answers pass the size: the oldest texts are found again, the last one is still kept.
    const long = (i: number) => `# Отчёт ${i}\n\n` + "Текст отчёта. ".repeat(ARTIFACT_MEMO_CHARS / 40);
    for (let i = 0; i < 4; i++) answerArtifacts(long(i));
    const last = answerArtifacts(long(3));
    expect(answerArtifacts(long(3))).toBe(last);
    expect(answerArtifacts(small)).not.toBe(first);
    expect(answerArtifacts(small)).toEqual(first);
  });

  it("names a table artefact by its rows and takes no tables from a document", () => {
    const [t] = answerArtifacts(table(9, 2, "**Цены**:"));
    expect(t).toMatchObject({
      kind: "table",
      src: "answer",
      title: "Цены",
      type: "Таблица · 9 строк",
      ext: "csv",
    });
    const report = "# Отчёт\n\n" + "Текст отчёта. ".repeat(100) + "\n\n## Данные\n\n" + table(9, 2);
    expect(answerArtifacts(report).map((a) => a.kind)).toEqual(["doc"]);
  });

  it("takes a report with headings or a letter as a document and leaves short or code-heavy answers", () => {
    const body = "Текст абзаца, достаточно длинный для документа. ".repeat(30).trim();
    expect(documentFromAnswer("Вот отчёт:\n\n# Итоги\n\n" + body + "\n\n## Выводы\n\nВсё.")).toEqual({
      title: "Итоги",
      content: "# Итоги\n\n" + body + "\n\n## Выводы\n\nВсё.",
    });
    const letter =
      "Уважаемый Иван!\n\n" +
      "Пишу по делу. ".repeat(60) +
      "\n\nС уважением, Анна\n\n---\nЕсли нужно, поправлю.";
    expect(documentFromAnswer(letter)).toMatchObject({ title: "Письмо" });
    expect(documentFromAnswer(letter)!.content.endsWith("С уважением, Анна")).toBe(true);
    expect(documentFromAnswer(body)).toBeNull();
    expect(documentFromAnswer("# Итоги\n\n" + body + "\n```js\n" + "x();\n".repeat(100) + "```")).toBeNull();
  });
});

describe("series", () => {
  it("links versions by title and by an edit request, and keeps other results apart", () => {
    const landing = (title: string) => "```html\n" + page.replace("Лендинг", title) + "\n```";
    const messages = [
      msg("q1", "user", "Сделай лендинг"),
      msg("a1", "assistant", landing("Лендинг"), { group_id: "q1" }),
      msg("q2", "user", artifactEditPrompt({ title: "«Лендинг»", kind: "html" }, "  синий фон ")),
      msg("a2", "assistant", landing("Синий сайт"), { group_id: "q2" }),
      msg("q3", "user", "ещё"),
      msg("a3", "assistant", landing("синий  САЙТ") + "\n\n```py\n" + python(15) + "\n```", {
        group_id: "q3",
      }),
      msg("a4", "assistant", "broken", { status: "error" }),
    ];
    expect(messages[2].content).toBe("Измени «Лендинг» (страница): синий фон");
    const { series, byBlock } = buildArtifactSeries(messages);
    expect(series.map((s) => [s.id, s.kind, s.items.map((i) => i.msgId + ":" + i.idx)])).toEqual([
      ["a1:0", "html", ["a1:0", "a2:0", "a3:0"]],
      ["a3:1", "code", ["a3:1"]],
    ]);
    expect(byBlock.get("a3:0")!.v).toBe(3);
  });
});

describe("files", () => {
  it.each([
    [{ title: "«План» на 2025: итоги?", ext: "md" }, "План-на-2025-итоги.md"],
    [{ title: '"/\\"', ext: "svg" }, "result.svg"],
    [{ title: "а".repeat(80), ext: "py" }, "а".repeat(60) + ".py"],
  ])("artifactFileName %o", (a, name) => expect(artifactFileName(a)).toBe(name));

  it("writes a table as CSV with ';' and quotes, behind a byte-order mark", () => {
    const text = '| Имя | Цена |\n|:---|---:|\n| **Чай; зелёный** | 5 |\n| "Кофе" | 7 |';
    expect(tableToCsv(text)).toBe('Имя;Цена\n"Чай; зелёный";5\n"""Кофе""";7');
    const bytes = artifactBytes({ kind: "table", content: text });
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes.slice(3))).toContain("Имя;Цена");
  });
});
