// Running a file from the editor: what a path runs as and the lines that say so, a script's output
// from its sandboxed worker, the 15-second limit, the stop, the HTML preview's console, a file that
// does not run, and the output's length.
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ManualClock } from "../core/service/clock";
import { collectToasts } from "../core/testing/signedIn";
import { CONSOLE_BRIDGE, JS_LIMIT_MS, JS_LIMIT_TEXT, JS_RUNNER, NOT_RUNNABLE_TEXT } from "./runners";
import { appendOutput, runPlan, useRunner, type OutputLine } from "./useRunner";

const PROJECT: Record<string, string> = {
  "index.html": '<head></head><script src="game.js"></script>',
  "game.js": "document.title = 'x';",
  "tools/page.js": "window.alert(1)",
  "app.js": "console.log(1)",
  "main.py": "print(1)",
  "style.css": "h1 {}",
};
const textOf = (p: string) => PROJECT[p] ?? "";

describe("what a run starts as", () => {
  const noHtml = Object.keys(PROJECT).filter((p) => !p.endsWith(".html"));
  it.each([
    ["a script", "app.js", Object.keys(PROJECT), "app.js", "js", []],
    ["Python", "main.py", Object.keys(PROJECT), "main.py", "py", []],
    [
      "a page script, in the page that loads it",
      "game.js",
      Object.keys(PROJECT),
      "index.html",
      "html",
      ["game.js работает внутри страницы - открываем index.html"],
    ],
    [
      "a page script without a page, in the background with a warning",
      "tools/page.js",
      noHtml,
      "tools/page.js",
      "js",
      [
        "page.js обращается к странице (document, window). Без .html он запустится в фоне, и такие вызовы не сработают",
      ],
    ],
  ])("%s", (_name, path, paths, target, runAs, notes) => {
    const plan = runPlan(path, paths, textOf)!;
    expect(plan).toMatchObject({ target, runAs });
    expect(plan.lines.map((l) => l.text)).toEqual(["▶ " + path, ...notes]);
    expect(plan.lines.every((l) => l.kind === "sys")).toBe(true);
    expect(plan.files.get(path)?.content).toBe(PROJECT[path]);
  });

  it("takes a path that is not among the project's, and refuses one that does not run", () => {
    expect(runPlan("new.js", ["app.js"], () => "1")?.files.get("new.js")).toEqual({ content: "1" });
    expect(runPlan("style.css", Object.keys(PROJECT), textOf)).toBeNull();
  });
});

describe("a run in the editor", () => {
  afterEach(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));

  /** The script runner's relay frame: what went into it, and a way to answer from it. */
  function relay() {
    const frame = document.querySelector<HTMLIFrameElement>("iframe.ide-run-relay");
    if (!frame?.contentWindow) throw new Error("no relay frame");
    const posted: unknown[] = [];
    vi.spyOn(frame.contentWindow, "postMessage").mockImplementation(((m: unknown) => {
      posted.push(m);
    }) as typeof window.postMessage);
    const answer = (data: unknown, source: Window | null = frame.contentWindow) =>
      act(() => void window.dispatchEvent(new MessageEvent("message", { data, source })));
    return { frame, posted, answer };
  }

  const texts = (lines: OutputLine[]) => lines.map((l) => l.kind + ": " + l.text);

  function started(path: string) {
    const clock = new ManualClock();
    const hook = renderHook(() => useRunner(clock));
    act(() => void hook.result.current.run(path, Object.keys(PROJECT), textOf));
    return { clock, hook, runner: () => hook.result.current };
  }

  it("gives the script to its worker and shows what it prints until it is done", () => {
    const { runner } = started("app.js");
    expect(runner().running).toBe("js");
    const { posted, answer } = relay();
    answer({ ready: 1 });
    expect(posted).toEqual([{ source: JS_RUNNER, input: "console.log(1)", transfer: [] }]);
    answer({ k: "out", s: "1" });
    answer({ k: "err", s: "w" });
    // Lines from elsewhere, or that are no runner's, do not reach the output.
    answer({ k: "out", s: "forged" }, window);
    answer({ k: "eval", s: "x" });
    answer({ k: "done" });
    expect(texts(runner().output)).toEqual(["sys: ▶ app.js", "out: 1", "err: w", "sys: Готово"]);
    expect(runner().running).toBeNull();
    expect(runner().tab).toBe("out");
  });

  it("stops a script after 15 seconds, and a stop by the user says so", () => {
    const { clock, runner } = started("app.js");
    const { frame } = relay();
    act(() => clock.advance(JS_LIMIT_MS - 1));
    expect(runner().running).toBe("js");
    act(() => clock.advance(1));
    expect(texts(runner().output).at(-1)).toBe("err: " + JS_LIMIT_TEXT);
    expect(runner().running).toBeNull();
    expect(frame.isConnected).toBe(false);

    // A newer run's limit is its own: stopping it leaves no limit line behind.
    act(() => void runner().run("app.js", Object.keys(PROJECT), textOf));
    const second = relay().frame;
    act(() => runner().stop());
    act(() => clock.advance(JS_LIMIT_MS));
    expect(texts(runner().output)).toEqual(["sys: ▶ app.js", "sys: Остановлено"]);
    expect(second.isConnected).toBe(false);
  });

  it("shows a page in the preview and takes console lines only from the preview frame", () => {
    const { hook, runner } = started("index.html");
    expect(runner().tab).toBe("view");
    expect(runner().preview?.doc).toContain(CONSOLE_BRIDGE);
    const frame = document.body.appendChild(document.createElement("iframe"));
    hook.result.current.previewRef.current = frame;
    const post = (data: unknown, source: Window | null) =>
      act(() => void window.dispatchEvent(new MessageEvent("message", { data, source })));
    post({ __qelt: 1, k: "err", s: "x" }, frame.contentWindow);
    post({ __qelt: 1, k: "out", s: "forged" }, window);
    post({ k: "out", s: "no bridge" }, frame.contentWindow);
    expect(texts(runner().output)).toEqual(["sys: ▶ index.html", "err: x"]);
    act(() => runner().stop());
    expect(runner().preview).toBeNull();
  });

  it("refuses a file that does not run with a toast and keeps the output", () => {
    const toasts = collectToasts();
    const { runner } = started("app.js");
    let ran = true;
    act(() => void (ran = runner().run("style.css", Object.keys(PROJECT), textOf)));
    toasts.stop();
    expect(ran).toBe(false);
    expect(toasts.texts).toEqual([NOT_RUNNABLE_TEXT]);
    expect(texts(runner().output)).toEqual(["sys: ▶ app.js"]);
    act(() => runner().clear());
    expect(runner().output).toEqual([]);
  });

  it("the output keeps the last 801 lines", () => {
    let lines: OutputLine[] = [];
    for (let i = 0; i < 1000; i++) lines = appendOutput(lines, { kind: "out", text: String(i) });
    expect(lines).toHaveLength(801);
    expect(lines[0].text).toBe("199");
  });
});
