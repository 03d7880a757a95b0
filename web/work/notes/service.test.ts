// The notes' list path, the line under a title and the Word file's name.
import { describe, expect, it } from "vitest";
import { noteLine, notesPath, wordFileName } from "./service";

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
