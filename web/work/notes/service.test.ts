// The notes' list path, the line under a title and the Word file's name.
import { describe, expect, it } from "vitest";
import { ReadError } from "../../core/service/read";
import { userText } from "../../core/text/errors";
import { signedInSuite } from "../../core/testing/signedIn";
import { loadNotes, noteLine, notesPath, wordFileName } from "./service";

describe("notes", () => {
  it.each([
    ["", "/api/notes"],
    ["   ", "/api/notes"],
    [" цены ", "/api/notes?q=%D1%86%D0%B5%D0%BD%D1%8B"],
    ["a&b=c", "/api/notes?q=a%26b%3Dc"],
  ])("a search of %j asks %s", (search, path) => expect(notesPath(search)).toBe(path));

  it.each([
    ["Итоги Q3/Q4", "Итоги Q3 Q4.docx"],
    ['  "План": а*б?  ', "План   а б.docx"],
    ["///", "Заметка.docx"],
    ["", "Заметка.docx"],
    ["я".repeat(100), "я".repeat(80) + ".docx"],
    ["a".repeat(79) + " :b", "a".repeat(79) + ".docx"],
  ])("the title %j is saved as %j", (title, name) => expect(wordFileName(title)).toBe(name));

  it("names the catalogue's model, or «заметка» for one it does not know", () => {
    const at = new Date(2026, 0, 5, 10).getTime();
    const known = noteLine({
      id: "n",
      title: "t",
      content: "",
      created_at: at,
      model_id: "claude-sonnet-5.5",
    });
    expect(known).toMatch(/^5 янв\. · \S/);
    expect(known).not.toContain("заметка");
    expect(noteLine({ id: "n", title: "t", content: "", created_at: at, model_id: "gone-model" })).toBe(
      "5 янв. · заметка",
    );
    expect(noteLine({ id: "n", title: "t", content: "", created_at: at, model_id: null })).toBe(
      "5 янв. · заметка",
    );
  });
});

describe("the notes' reply", () => {
  const t = signedInSuite();

  it("is read with its defaults; a malformed note is refused with the field's path in Russian", async () => {
    await t.s.script({
      scripts: [
        { method: "GET", path: "/api/notes", status: 200, body: { notes: [{ id: "n1", model_id: null }] } },
        { method: "GET", path: "/api/notes", status: 200, body: {} },
        {
          method: "GET",
          path: "/api/notes",
          status: 200,
          body: { notes: [{ id: "n1", created_at: "вчера" }] },
        },
      ],
    });
    expect(await loadNotes("")).toEqual([
      { id: "n1", title: "", content: "", created_at: 0, model_id: null, chat_id: null },
    ]);
    expect(await loadNotes("")).toEqual([]);
    const failure = await loadNotes("").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ReadError);
    expect(userText(failure)).toBe(
      "Сервер прислал неожиданный ответ: поле «notes[0].created_at» - ожидалось число, пришло текст",
    );
  });
});
