import {
  cleanPath,
  extractFencedFiles,
  isProjectPath,
  lineDiff,
  projectFiles,
  splitAnswer,
  type ProjectMessage,
} from "./projectFiles";

const fence = (info: string, body: string, ticks = "```") => `${ticks}${info}\n${body}\n${ticks}`;

describe("path rules", () => {
  test.each([
    [' "index.html" ', "index.html"],
    ["`./src/app.ts`", "src/app.ts"],
    ["'a.css", "a.css"],
    ["./Makefile", "Makefile"],
  ])("cleanPath(%j) is %j", (raw, clean) => expect(cleanPath(raw)).toBe(clean));

  test.each([
    ["index.html", true],
    ["src/main.tsx", true],
    ["@scope/pkg/index.d.ts", true],
    [".env", true],
    ["config/.eslintrc.json", true],
    ["docker/Dockerfile", true],
    ["Makefile", true],
    ["README", false],
    ["my file.js", false],
    ["страница.html", false],
    ["a\\b.js", false],
    ["../x.js", false],
    ["a/../../x.js", false],
    ["/etc/x.conf", false],
    ["\\etc\\x.conf", false],
  ])("isProjectPath(%j) is %s", (path, ok) => expect(isProjectPath(path)).toBe(ok));
});

describe("extractFencedFiles", () => {
  test.each([
    [
      "quoted path attribute",
      fence('html path="site/index.html"', "<h1>x</h1>"),
      [["site/index.html", "<h1>x</h1>"]],
    ],
    ["single-quoted file=", fence("css file = 'a.css'", "b{}"), [["a.css", "b{}"]]],
    ["bare title=", fence("js TITLE=app.js", "x"), [["app.js", "x"]]],
    ["one path-like word", fence("js app.js", "x"), [["app.js", "x"]]],
    ["a second extra word gives no file", fence("js app.js extra", "x"), []],
    ["path attribute without a language word", fence("path=a.js", "x"), []],
    ["path comment, line removed", fence("js", "// file: src/a.js\nlet a;"), [["src/a.js", "let a;"]]],
    ["html comment", fence("html", "<!-- path: index.html -->\n<p>"), [["index.html", "<p>"]]],
    ["html comment without blank", fence("html", "<!-- файл: b.html-->\n<p>"), [["b.html", "<p>"]]],
    [
      "path attr and comment: comment stays",
      fence("js path=a.js", "// file: b.js"),
      [["a.js", "// file: b.js"]],
    ],
    ["no path at all", fence("js", "let a;"), []],
    ["climbing path", fence("js path=../x.js", "x"), []],
    ["absolute path", fence("conf path=/etc/x.conf", "x"), []],
    ["blank in path", fence('js path="my file.js"', "x"), []],
    ["cyrillic name", fence("html страница.html", "x"), []],
    ["empty body", "```css a.css\n```", [["a.css", ""]]],
    ["unclosed block", "```js path=a.js\nlet a;\n", []],
  ])("%s", (_name, text, files) => {
    expect(extractFencedFiles(text).map((f) => [f.path, f.content])).toEqual(files);
  });

  test("a README holding ``` inside a four-backquote fence stays whole, the next block follows", () => {
    const readme = "Start:\n```bash\nnpm start\n```\nDone.";
    const text =
      "Here:\n" + fence("md README.md", readme, "````") + "\n\n" + fence("css style.css", "a{}") + "\nend";
    expect(extractFencedFiles(text)).toEqual([
      { path: "README.md", content: readme },
      { path: "style.css", content: "a{}" },
    ]);
  });

  test("a shorter closer does not end a longer fence; an unclosed later block is dropped", () => {
    const text = fence("md a.md", "```\nx", "````") + "\n" + "```js b.js\nlet b;";
    expect(extractFencedFiles(text)).toEqual([{ path: "a.md", content: "```\nx" }]);
  });
});

describe("projectFiles", () => {
  const user = (id: string, attachments: ProjectMessage["attachments"] = []): ProjectMessage => ({
    id,
    role: "user",
    content: "q",
    attachments,
  });
  const answer = (id: string, content: string, status = "done"): ProjectMessage => ({
    id,
    role: "assistant",
    status,
    content,
  });
  const css = (body: string) => fence("css style.css", body);

  test("an unchanged repeat adds no version; each change does; failed answers count for nothing", () => {
    const { files, history } = projectFiles([
      user("u1", [
        { name: "./notes.txt", text: "" },
        { name: "photo.png" },
        { name: "../up.txt", text: "x" },
      ]),
      answer("a1", css("a{}")),
      answer("a2", css("a{}")),
      answer("a3", css("b{}") + "\n" + fence("html index.html", "<p>")),
      answer("a4", css("c{}"), "error"),
      answer("a5", css("a{}")),
      answer("a6", css("d{}") + "\n```js open.js\nstill streaming", "streaming"),
    ]);
    expect([...files.keys()]).toEqual(["notes.txt", "style.css", "index.html"]);
    expect(history.get("style.css")!.map((f) => [f.version, f.content, f.msgId])).toEqual([
      [1, "a{}", "a1"],
      [2, "b{}", "a3"],
      [3, "a{}", "a5"],
      [4, "d{}", "a6"],
    ]);
    expect(files.get("style.css")!.version).toBe(4);
    expect(files.get("notes.txt")).toEqual({ path: "notes.txt", content: "", version: 1, msgId: "u1" });
  });
});

describe("lineDiff", () => {
  test("keeps common lines and marks the rest, removals before additions", () => {
    expect(lineDiff("a\nb\nc\nd", "a\nx\nc\nd\ne")).toEqual([
      { t: "=", s: "a" },
      { t: "-", s: "b" },
      { t: "+", s: "x" },
      { t: "=", s: "c" },
      { t: "=", s: "d" },
      { t: "+", s: "e" },
    ]);
    expect(lineDiff("", "")).toEqual([{ t: "=", s: "" }]);
  });

  const lines = (n: number, tag: string) => Array.from({ length: n }, (_, i) => `${tag}${i}`).join("\n");

  test("2,000 x 2,000 lines are diffed line by line; 2,001 x 2,000 are listed plainly", () => {
    const old = lines(2000, "l");
    const changed = old.replace("l1000\n", "changed\n");
    const diff = lineDiff(old, changed);
    expect(diff).toHaveLength(2001);
    expect(diff.filter((d) => d.t !== "=")).toEqual([
      { t: "-", s: "l1000" },
      { t: "+", s: "changed" },
    ]);

    const plain = lineDiff(lines(2001, "l"), old);
    expect(plain).toHaveLength(4001);
    expect(plain.slice(0, 2001).every((d) => d.t === "-")).toBe(true);
    expect(plain.slice(2001).every((d) => d.t === "+")).toBe(true);
  });
});

describe("an answer as the site chat shows it", () => {
  test("files leave the text by the same rule as the project files, so a file holding ``` stays whole", () => {
    const readme = "Запуск:\n```bash\nnpx serve .\n```";
    const text = [
      "Собрал сайт.",
      "```html index.html\n<h1>Кафе</h1>\n```",
      "Пример команды:",
      "```bash\nls\n```",
      "````md README.md\n" + readme + "\n````",
      "\n\n\nГотово.",
    ].join("\n\n");
    const split = splitAnswer(text);
    expect(split.paths).toEqual(["index.html", "README.md"]);
    expect(extractFencedFiles(text).map((f) => f.path)).toEqual(split.paths);
    expect(split.text).toBe("Собрал сайт.\n\nПример команды:\n\n```bash\nls\n```\n\nГотово.");
    expect(split.writing).toBeNull();
  });

  test.each([
    ["a named file still open", "Пишу.\n\n```html index.html\n<h1>Ка", "Пишу.", "index.html"],
    ["a path attribute", 'Вот:\n```css path="css/site.css"\nbody{', "Вот:", "css/site.css"],
    ["plain code still open", "Команда:\n```bash\nls", "Команда:\n```bash\nls", null],
    ["a bad path", "```html ../x.html\n<p>", "```html ../x.html\n<p>", null],
  ])("%s", (_, text, shown, writing) => {
    const split = splitAnswer(text);
    expect([split.text, split.writing]).toEqual([shown, writing]);
  });

  test("a file repeated in one answer gives one chip", () => {
    const text = "```html index.html\n1\n```\n```css a.css\n2\n```\n```html index.html\n3\n```";
    expect(splitAnswer(text)).toEqual({ text: "", paths: ["index.html", "a.css"], writing: null });
  });
});
