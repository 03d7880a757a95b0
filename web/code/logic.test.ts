// The workspace's rules that need no screen: saving and marks, searching, the label of code sent to
// the assistant, the history's ages, the archive's name and the pane sizes.
import { describe, expect, it } from "vitest";
import type { ProjectFile } from "../sites";
import { ageText, archiveName, composerWithCode, selectionLabel, type Selection } from "./labels";
import { defaultChatWidth, dragChatWidth, dragSideWidth, dragTermHeight, termLimit } from "./layout";
import {
  adoptNewProject,
  defaultPath,
  markOf,
  planSave,
  readTextMap,
  withoutSettled,
  type Texts,
} from "./project";
import { matchPaths, searchFiles } from "./search";

const file = (path: string, content: string, msgId = "a1"): ProjectFile => ({
  path,
  content,
  version: 1,
  msgId,
});
const texts = (over: Partial<Texts> = {}): Texts => ({
  files: new Map([
    ["a.js", file("a.js", "A")],
    ["b.js", file("b.js", "B", "a0")],
  ]),
  drafts: {},
  unsaved: {},
  ...over,
});

describe("saving and marks", () => {
  it.each([
    ["a clean active file, another one dirty", "a.js", { "b.js": "B2" }, {}, [], {}],
    ["the active file's edit only", "a.js", { "a.js": "A2", "b.js": "B2" }, {}, ["a.js"], { "a.js": "A2" }],
    ["an edit back to the model's text", "a.js", { "a.js": "A" }, { "a.js": "A1" }, ["a.js"], {}],
    [
      "no active file: every edit",
      null,
      { "a.js": "A2", "b.js": "B2" },
      {},
      ["a.js", "b.js"],
      { "a.js": "A2", "b.js": "B2" },
    ],
  ])("%s", (_name, active, unsaved, drafts, saved, sent) => {
    const plan = planSave(texts({ unsaved, drafts }), active);
    expect(plan.saved).toEqual(saved);
    expect(plan.send).toEqual(sent);
    for (const path of saved) expect(plan.unsaved).not.toHaveProperty(path);
    expect(plan.drafts).toEqual(saved.length ? sent : drafts);
  });

  it("marks a path dirty, as a draft, or as written by the newest answer", () => {
    const t = texts({ unsaved: { "a.js": "A2", "b.js": "B" }, drafts: { "b.js": "B" } });
    expect(markOf(t, "a.js", "a1")).toBe("dirty");
    // An unsaved text equal to the draft is no unsaved change.
    expect(markOf(t, "b.js", "a1")).toBe("draft");
    expect(markOf(texts(), "a.js", "a1")).toBe("updated");
    expect(markOf(texts(), "b.js", "a1")).toBeNull();
  });

  it("a new project's keys move to the chat's id and the next new project starts empty", () => {
    localStorage.setItem("qelt_root_new", "/p");
    localStorage.setItem("qelt_drafts_new", '{"x.js":"1"}');
    adoptNewProject("c9");
    adoptNewProject("c9");
    expect(localStorage.getItem("qelt_root_c9")).toBe("/p");
    expect(readTextMap("qelt_drafts_c9")).toEqual({ "x.js": "1" });
    expect(localStorage.getItem("qelt_disk_c9")).toBeNull();
    expect(readTextMap("qelt_drafts_new")).toEqual({});
    localStorage.setItem("qelt_drafts_bad", "{не JSON");
    expect(readTextMap("qelt_drafts_bad")).toEqual({});
  });

  it("opens an index.html, main.* or app.* first, else the first path", () => {
    expect(defaultPath(["a.txt", "src/App.tsx", "z.js"])).toBe("src/App.tsx");
    expect(defaultPath(["a.txt", "main.min.js", "web/index.html"])).toBe("web/index.html");
    expect(defaultPath(["b.txt", "c.txt"])).toBe("b.txt");
    expect(defaultPath([])).toBeNull();
  });
});

describe("drafts the chat caught up with", () => {
  const file = (path: string, content: string): ProjectFile => ({ path, content, version: 2, msgId: "a" });
  const files = new Map([["a.js", file("a.js", "model")]]);
  const asked = (text: string) => [
    { role: "user" as const, attachments: [{ name: "a.js", type: "text/plain", url: "", size: 1, text }] },
    { role: "assistant" as const, attachments: [] },
  ];
  it.each([
    ["the latest file has it", { "a.js": "model" }, [], {}],
    ["the newest question carried it and the answer changed it again", { "a.js": "mine" }, asked("mine"), {}],
    ["the newest question carried another text", { "a.js": "mine 2" }, asked("mine"), { "a.js": "mine 2" }],
    ["no question carried it", { "a.js": "mine" }, [], { "a.js": "mine" }],
  ])("%s", (_name, drafts, msgs, kept) => {
    expect(withoutSettled(drafts, files, msgs)).toEqual(kept);
  });
});

describe("finding", () => {
  const files = new Map<string, string>();
  for (let f = 0; f < 5; f++)
    files.set(`f${f}.js`, Array.from({ length: 100 }, (_, i) => `  let Needle${i} = ${i};`).join("\n"));
  const paths = [...files.keys()];
  const textOf = (p: string) => files.get(p) ?? "";

  it("needs two characters, ignores case and stops at 300 hits", () => {
    expect(searchFiles(paths, textOf, " n ")).toEqual([]);
    const hits = searchFiles(paths, textOf, "NEEDLE");
    expect(hits).toHaveLength(300);
    expect(hits[0]).toEqual({ path: "f0.js", line: 1, text: "let Needle0 = 0;" });
    expect(hits.at(-1)).toMatchObject({ path: "f2.js", line: 100 });
    expect(searchFiles(["long.js"], () => "x".repeat(400), "xx")[0].text).toHaveLength(160);
  });

  it("the quick opener lists at most 30 paths holding the typed text", () => {
    const many = Array.from({ length: 40 }, (_, i) => `src/Part${i}.ts`);
    expect(matchPaths(many, "part")).toHaveLength(30);
    expect(matchPaths(many, "part39")).toEqual(["src/Part39.ts"]);
    expect(matchPaths(many, "nope")).toEqual([]);
  });
});

describe("code sent to the assistant", () => {
  const sel = (over: Partial<Selection>): Selection => ({
    fromLine: 3,
    toLine: 6,
    endsAtLineStart: true,
    empty: false,
    text: "x",
    ...over,
  });
  it.each([
    ["ends at the start of line 6", sel({}), "app.js:3-5"],
    ["ends inside line 6", sel({ endsAtLineStart: false }), "app.js:3-6"],
    ["one line", sel({ toLine: 3, endsAtLineStart: false }), "app.js:3"],
    ["from line 3 to the start of line 4", sel({ toLine: 4 }), "app.js:3"],
    ["nothing selected", sel({ empty: true, toLine: 3 }), "app.js"],
  ])("%s", (_name, s, label) => expect(selectionLabel("app.js", s)).toBe(label));

  it("appends a fenced block after the old text, or the whole file for an empty selection", () => {
    expect(composerWithCode("Почини  \n", "a/b.py", sel({ text: "x = 1\n" }), "")).toBe(
      "Почини\n\na/b.py:3-5\n```py\nx = 1\n\n```\n",
    );
    expect(composerWithCode("", "a.js", sel({ empty: true, toLine: 3 }), "all")).toBe(
      "a.js\n```js\nall\n```\n",
    );
  });
});

describe("small texts and sizes", () => {
  const now = Date.UTC(2026, 4, 20, 12, 0);
  it.each([
    [now - 10_000, "1 мин"],
    [now - 25 * 60_000, "25 мин"],
    [now - 90 * 60_000, "2 ч"],
    [now - 23 * 3_600_000, "23 ч"],
    [Date.UTC(2026, 0, 7, 12), "7 янв"],
  ])("an age of %i reads %s", (then, text) => expect(ageText(then, now)).toBe(text));

  it.each([
    [null, "project.zip"],
    ["мой проект", "мой-проект.zip"],
    ["app (v2)+ok", "app-v2-ok.zip"],
    ["site.v1_x-y", "site.v1_x-y.zip"],
  ])("the archive of %s is %s", (folder, name) => expect(archiveName(folder)).toBe(name));

  it("keeps the panes within their limits", () => {
    expect([800, 1300, 2000].map(defaultChatWidth)).toEqual([360, 390, 480]);
    expect(defaultChatWidth(600)).toBe(300);
    // The project pane: 160 at least, at most 30 % of the window and room for the editor.
    expect(dragSideWidth(0, 0, 1200, 1920)).toBe(160);
    expect(dragSideWidth(900, 0, 1200, 1920)).toBe(520);
    expect(dragSideWidth(900, 0, 1200, 1000)).toBe(300);
    expect(dragChatWidth(0, 1920, 1920, 1920)).toBe(760);
    expect(dragChatWidth(1900, 1920, 1920, 1920)).toBe(340);
    expect(termLimit(600, 550)).toBe(90);
    expect(dragTermHeight(100, 700, termLimit(700, 100))).toBe(480);
  });
});
