// What a run starts as: the kinds of paths, the page a page-using script runs in, the HTML run's
// document with its console bridge, and the messages the page accepts from the runners.
import { describe, expect, it } from "vitest";
import {
  bridgeLine,
  CONSOLE_BRIDGE,
  htmlRunDocument,
  pageOfScript,
  runKindOf,
  usesPage,
  workerMessage,
} from "./runners";

describe("run kinds", () => {
  it.each([
    ["a.js", "js"],
    ["src/A.MJS", "js"],
    ["x.cjs", "js"],
    ["index.HTM", "html"],
    ["p/page.html", "html"],
    ["main.py", "py"],
    ["style.css", null],
    ["app.ts", null],
    ["jsx", null],
  ])("%s runs as %s", (path, kind) => expect(runKindOf(path)).toBe(kind));

  it("sees page use only in whole words", () => {
    expect(usesPage("document.title = 1")).toBe(true);
    expect(usesPage("alert(1)")).toBe(true);
    expect(usesPage("const documents = 1; windowed(); mylocalStorage")).toBe(false);
  });
});

describe("the page of a script", () => {
  const texts: Record<string, string> = {
    "index.html": "<h1>home</h1>",
    "game/play.html": "<script src='./game.js'></script>",
    "other.html": '<script src="notgame.js"></script>',
  };
  const paths = [...Object.keys(texts), "game/game.js", "solo.js"];
  const textOf = (p: string) => texts[p] ?? "";

  it("is the HTML file that loads it, else an index page, else none", () => {
    expect(pageOfScript("game/game.js", paths, textOf)).toBe("game/play.html");
    expect(pageOfScript("solo.js", paths, textOf)).toBe("index.html");
    expect(pageOfScript("solo.js", ["solo.js", "site/Index.htm"], textOf)).toBe("site/Index.htm");
    expect(pageOfScript("solo.js", ["solo.js", "reindex.html"], textOf)).toBeNull();
  });
});

describe("the HTML run's document", () => {
  const files = (html: string) =>
    new Map([
      ["index.html", { content: html }],
      ["app.js", { content: "" }],
      ["style.css", { content: "h1{color:red}" }],
    ]);

  it("inlines the project's files and puts the bridge right after the head tag", () => {
    const doc = htmlRunDocument(
      "index.html",
      files(
        '<html><HEAD lang="ru"><link rel="stylesheet" href="style.css"></HEAD><body><script src="app.js"></script></body></html>',
      ),
    );
    expect(
      doc.startsWith('<html><HEAD lang="ru">' + CONSOLE_BRIDGE + "<style>\nh1{color:red}\n</style>"),
    ).toBe(true);
    // An empty script that exists is still inlined.
    expect(doc).toContain("<script>\n\n</script>");
  });

  it("puts the bridge first without a head, and after a header tag that comes first", () => {
    expect(htmlRunDocument("index.html", files("<p>x</p>"))).toBe(CONSOLE_BRIDGE + "<p>x</p>");
    expect(htmlRunDocument("index.html", files("<header>t</header>"))).toBe(
      "<header>" + CONSOLE_BRIDGE + "t</header>",
    );
  });
});

describe("runner messages", () => {
  it("takes worker lines and done, and nothing else", () => {
    expect(workerMessage({ k: "out", s: "1" })).toEqual({ k: "out", s: "1" });
    expect(workerMessage({ k: "done", s: 5 })).toEqual({ k: "done" });
    expect(workerMessage({ k: "out", s: 1 })).toBeNull();
    expect(workerMessage({ k: "eval", s: "x" })).toBeNull();
    expect(workerMessage("done")).toBeNull();
  });

  it("takes only the console bridge's messages from a preview", () => {
    expect(bridgeLine({ __qelt: 1, k: "err", s: "x" })).toEqual({ k: "err", s: "x" });
    expect(bridgeLine({ __qelt: 1, k: "warn", s: "y" })).toEqual({ k: "out", s: "y" });
    expect(bridgeLine({ k: "err", s: "x" })).toBeNull();
  });
});
