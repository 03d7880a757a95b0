import { describe, expect, it } from "vitest";
import { renderMarkdown } from "../core/text/markdown";
import { ManualClock, type Clock } from "../core/service/clock";
import {
  AHEAD_WAIT_MS,
  BlockSplitter,
  PACED_TEXT_CHARS,
  StreamedHtml,
  TwoStepStream,
  spansBlocks,
} from "./streamRender";

const ANSWER = [
  "# Заголовок",
  "",
  "Абзац с `кодом` и **жирным**.",
  "",
  "````md README.md",
  "# Пример",
  "",
  "```js",
  "run();",
  "```",
  "",
  "конец файла",
  "````",
  "",
  "- пункт",
  "",
  "  продолжение пункта",
  "- второй",
  "",
  "| a | b |",
  "|---|---|",
  "| 1 | 2 |",
  "",
  "Итог.",
].join("\n");

/** The text in pieces of `size` characters. */
const pieces = (text: string, size: number) =>
  Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(0, (i + 1) * size));

describe("BlockSplitter", () => {
  it("cuts at blank lines outside fences, keeps indented continuations, and scans only what is new", () => {
    const s = new BlockSplitter();
    let blocks = s.update("");
    for (const prefix of pieces(ANSWER, 7)) blocks = s.update(prefix);
    expect(blocks.done).toEqual([
      "# Заголовок\n\n",
      "Абзац с `кодом` и **жирным**.\n\n",
      ANSWER.slice(ANSWER.indexOf("````md"), ANSWER.indexOf("- пункт")),
      "- пункт\n\n  продолжение пункта\n- второй\n\n",
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n",
    ]);
    expect(blocks.tail).toBe("Итог.");
    // Cut the same way at once.
    expect(new BlockSplitter().update(ANSWER)).toEqual(blocks);
  });

  it.each([
    ["a plain answer", ANSWER],
    ["a list continued after a blank line", "Вступление.\n\n- один\n\n- два\n\nИтог."],
    ["a reference definition", "Ссылка [тут][a].\n\n[a]: https://example.org\n\nИтог."],
    ["a display formula across a blank line", "Начало.\n\n$$\nx = 1\n\ny = 2\n$$\n\nИтог."],
  ])(
    "tells, looking at each finished block once, whether %s spans blocks as the whole check does",
    (_, text) => {
      const s = new BlockSplitter();
      for (const prefix of pieces(text, 3)) {
        const { done, tail } = s.update(prefix);
        expect(s.spans(tail)).toBe(spansBlocks(tail.trim() ? [...done, tail] : done));
      }
    },
  );
});

describe("StreamedHtml", () => {
  const render = (text: string) => renderMarkdown(text, [], false, true);

  it("keeps the nodes of finished blocks while the tail grows, and ends equal to the full render", () => {
    const el = document.createElement("div");
    const streamed = new StreamedHtml(el);
    let heading: Node | null = null;
    for (const prefix of pieces(ANSWER, 5)) {
      streamed.update(prefix, true, render);
      if (prefix.length > ANSWER.indexOf("Абзац")) heading ??= el.querySelector("h1");
      if (heading) expect(el.querySelector("h1")).toBe(heading);
    }
    // The four-backquote fence holds the three-backquote one: one block with all its lines.
    expect(el.querySelectorAll("pre")).toHaveLength(1);
    expect(el.querySelector("pre")!.textContent).toContain("конец файла");
    streamed.update(ANSWER, false, (t) => renderMarkdown(t));
    const full = document.createElement("div");
    full.innerHTML = renderMarkdown(ANSWER);
    expect(el.innerHTML).toBe(full.innerHTML);
  });

  it("starts afresh when the text is replaced rather than extended", () => {
    const el = document.createElement("div");
    const streamed = new StreamedHtml(el);
    streamed.update("Первый абзац\n\nвто", true, render);
    streamed.update("Другой текст\n\nсовсем", true, render);
    expect(el.textContent).not.toContain("Первый");
    expect(el.querySelectorAll("p")).toHaveLength(2);
  });
});

describe("StreamedHtml with finished blocks rendered as they stay", () => {
  const live = (text: string) => renderMarkdown(text, [], false, true);
  const final = (text: string) => renderMarkdown(text);
  const full = (text: string) => {
    const el = document.createElement("div");
    el.innerHTML = final(text);
    return el.innerHTML;
  };
  const stream = (text: string, size: number) => {
    const el = document.createElement("div");
    const streamed = new StreamedHtml(el);
    for (const prefix of pieces(text, size)) streamed.update(prefix, true, live, "", final);
    return { el, streamed };
  };

  it("ends by rendering only the last block: the nodes above stay, the page equals the full render", () => {
    const { el, streamed } = stream(ANSWER, 9);
    const heading = el.querySelector("h1");
    const code = el.querySelector("pre");
    // Finished code is highlighted while the answer still streams.
    expect(code?.querySelector("[class^=hljs]")).not.toBeNull();
    streamed.update(ANSWER, false, final);
    expect(el.querySelector("h1")).toBe(heading);
    expect(el.querySelector("pre")).toBe(code);
    expect(el.innerHTML).toBe(full(ANSWER));
  });

  it.each([
    ["a list continued after a blank line", "- один\n\n- два\n\n- три\n\nКонец."],
    [
      "a reference link defined in a later block",
      "Смотри [справку][s].\n\nТекст.\n\n[s]: https://example.org\n",
    ],
    ["a display formula across a blank line", "До.\n\n$$\na = b\n\nc = d\n$$\n\nПосле."],
    ["raw HTML across a blank line", "<pre>\nодин\n\nдва\n</pre>\n\nПосле."],
    ["code fenced with backquotes inside a longer fence", ANSWER],
    [
      "blocks without any of these",
      "# Итоги\n\nАбзац `код`.\n\n```js\nf();\n```\n\n| a |\n|---|\n| 1 |\n\nКонец.",
    ],
  ])("ends equal to the full render: %s", (_, text) => {
    const { el, streamed } = stream(text, 4);
    streamed.update(text, false, final);
    expect(el.innerHTML).toBe(full(text));
  });
});

describe("StreamedHtml with a pace", () => {
  const final = (text: string) => renderMarkdown(text);
  const paragraphs = Array.from({ length: 10 }, (_, i) => `Абзац номер ${i + 1}.`);
  const TEXT = paragraphs.join("\n\n");
  const full = (text: string) => {
    const el = document.createElement("div");
    el.innerHTML = final(text);
    return el.innerHTML;
  };
  /** Each render costs 5 ms of a fake time; a task may spend 12 ms. */
  const paced = () => {
    const clock = new ManualClock();
    let time = 0;
    const costly = (text: string) => ((time += 5), final(text));
    const el = document.createElement("div");
    const streamed = new StreamedHtml(el, { clock, budgetMs: 12, now: () => time });
    return { clock, el, streamed, costly };
  };

  it("renders finished blocks for the budget in each task, in order, and ends equal to the full render", () => {
    const { clock, el, streamed, costly } = paced();
    streamed.update(TEXT + "\n\nхвост", true, costly, "", costly);
    // Three blocks fit the budget; the rest, and the tail, wait for later tasks.
    expect([...el.querySelectorAll("p")].map((p) => p.textContent)).toEqual(paragraphs.slice(0, 3));
    expect(streamed.settled).toBe(false);
    clock.advance(0);
    expect(el.textContent).toContain("хвост");
    expect(streamed.settled).toBe(true);
  });

  it("ends a stream whose blocks still wait in paced tasks too, equal to the full render", () => {
    const { clock, el, streamed, costly } = paced();
    streamed.update(TEXT + "\n\nхв", true, costly, "", costly);
    streamed.update(TEXT + "\n\nхвост", false, costly);
    expect(el.querySelectorAll("p").length).toBeLessThan(11);
    clock.advance(0);
    expect(streamed.settled).toBe(true);
    expect(el.innerHTML).toBe(full(TEXT + "\n\nхвост"));
    expect(clock.pending).toBe(0);
  });

  // The element must not lose text at any moment: neither while a render runs (a layout may be
  // forced then) nor between tasks, or a list kept at its bottom takes the shrink for a scroll up.
  const LONG = TEXT + "\n\nхвост ответа.\n\n" + "Длинный абзац. ".repeat(PACED_TEXT_CHARS / 10);
  it.each([
    ["the tail, at the end of a stream", "Начало.\n\nхвост", "Начало.\n\nхвост ответа.\n\n" + TEXT, true, ""],
    ["the answer, rendered again for a new key", TEXT + "\n\nхвост", TEXT + "\n\nхвост ответа.", true, "k2"],
    // Blocks streamed in another form than the final one: the long finished text renders afresh.
    ["the answer, rendered again in its final form", TEXT + "\n\nхвост", LONG, false, ""],
  ])("keeps %s on the page until what replaces it is in", (_, start, end, doneAsFinal, key) => {
    const { clock, el, streamed, costly } = paced();
    streamed.update(start, true, costly, "", doneAsFinal ? costly : undefined);
    while (!streamed.settled) clock.advance(0);
    const shown = el.textContent!.length;
    const lost: string[] = [];
    const look = (when: string) => {
      if (!el.textContent?.includes("хвост") || el.textContent.length < shown) lost.push(when);
    };
    const watched = (text: string) => (look(text), costly(text));
    streamed.update(end, false, watched, key, watched);
    while (!streamed.settled) {
      look("between tasks");
      clock.advance(0);
    }
    expect(lost).toEqual([]);
    expect(el.innerHTML).toBe(full(end));
  });

  it("stops its later tasks when disposed and when the text is replaced", () => {
    const { clock, el, streamed, costly } = paced();
    streamed.update(TEXT + "\n\nхвост", true, costly, "", costly);
    streamed.dispose();
    expect(clock.pending).toBe(0);
    clock.advance(0);
    expect(el.querySelectorAll("p")).toHaveLength(3);
    streamed.update(TEXT + "\n\nещё", true, costly, "", costly);
    streamed.update("Другой текст", true, costly, "", costly);
    clock.advance(0);
    expect(el.textContent?.trim()).toBe("Другой текст");
    expect(streamed.settled).toBe(true);
  });
});

describe("StreamedHtml with a pace, for a long finished text", () => {
  const final = (text: string) => renderMarkdown(text);
  it.each([
    [
      "its blocks in tasks",
      Array.from({ length: 60 }, (_, i) => `## Часть ${i}\n\n` + "Текст части. ".repeat(12)).join("\n\n"),
      true,
    ],
    [
      "a loose list at once",
      Array.from({ length: 400 }, (_, i) => `- пункт ${i} ` + "слово ".repeat(4)).join("\n\n"),
      false,
    ],
  ])("renders %s, equal to the full render", (_, text, paced) => {
    expect(text.length).toBeGreaterThan(PACED_TEXT_CHARS);
    const clock = new ManualClock();
    let time = 0;
    const el = document.createElement("div");
    const streamed = new StreamedHtml(el, { clock, budgetMs: 12, now: () => time });
    const costly = (t: string) => ((time += 5), final(t));
    streamed.update(text, false, costly, "", costly);
    expect(streamed.settled).toBe(!paced);
    clock.advance(0);
    const full = document.createElement("div");
    full.innerHTML = final(text);
    expect(el.innerHTML).toBe(full.innerHTML);
    // The same text again renders nothing.
    const before = time;
    streamed.update(text, false, costly, "", costly);
    expect(time).toBe(before);
  });

  it("goes by the budget alone, without waiting for frames, where a pace also shares a stream's text out", () => {
    const text = Array.from({ length: 60 }, (_, i) => `## Часть ${i}\n\n` + "Текст части. ".repeat(12)).join(
      "\n\n",
    );
    const clock = new ManualClock();
    const frames: (() => void)[] = [];
    const el = document.createElement("div");
    const frame = (fn: () => void) => (frames.push(fn), () => {});
    const streamed = new StreamedHtml(el, { clock, budgetMs: 1000, putChars: 100, frame });
    streamed.update(text, false, final, "", final);
    clock.advance(0);
    expect(frames).toHaveLength(0);
    expect(streamed.settled).toBe(true);
    expect(el.querySelectorAll("h2")).toHaveLength(60);
  });
});

describe("a stream put in two steps", () => {
  const final = (text: string) => renderMarkdown(text);
  const live = (text: string) => renderMarkdown(text, undefined, false, true);
  const full = (text: string) => {
    const el = document.createElement("div");
    el.innerHTML = final(text);
    return el.innerHTML;
  };
  const para = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) => `Абзац номер ${from + i + 1}.`).join("\n\n") + "\n\n";
  /** Zero-delay tasks that run one at a time (`next`) or until none is left (`all`). */
  class Tasks implements Clock {
    time = 0;
    private queue: (() => void)[] = [];
    now = () => this.time;
    after(_ms: number, fn: () => void) {
      this.queue.push(fn);
      return () => void (this.queue = this.queue.filter((f) => f !== fn));
    }
    every(): () => void {
      throw new Error("not used");
    }
    get pending() {
      return this.queue.length;
    }
    next() {
      this.queue.shift()?.();
    }
    all() {
      while (this.queue.length) this.next();
    }
  }
  /** Each render costs 5 ms of a fake time; a task may spend 12 ms. Renders are counted by text. */
  const setUp = (twoSteps = true) => {
    const clock = new Tasks();
    let time = 0;
    const rendered: string[] = [];
    const costly = (render: (t: string) => string) => (text: string) => {
      time += 5;
      rendered.push(text);
      return render(text);
    };
    const el = document.createElement("div");
    const pace = { clock, budgetMs: 12, now: () => time };
    const puts: string[] = [];
    const stream = new TwoStepStream(el, pace, () => puts.push(el.innerHTML), twoSteps);
    const update = (text: string, streaming: boolean, key = "") =>
      stream.update(text, streaming, costly(streaming ? live : final), key, costly(final));
    return { clock, el, stream, rendered, puts, update };
  };

  it("renders what a change adds in its own task and puts it in the next one, ending equal to the full render", () => {
    const { clock, el, stream, rendered, puts, update } = setUp();
    update("Начало ответа.\n\nхв", true);
    // Nothing is shown yet: the first text goes in at once.
    expect(el.textContent).toContain("хв");
    expect(puts).toHaveLength(1);
    const shown = el.innerHTML;
    rendered.length = 0;
    update("Начало ответа.\n\nхвост.\n\nещё", true);
    expect(rendered).toEqual([]);
    clock.next();
    expect(rendered).toEqual(["хвост.\n\n", "ещё"]);
    expect(el.innerHTML).toBe(shown);
    expect(stream.waiting).toBe(true);
    clock.next();
    // The put renders nothing: it finds both rendered ahead.
    expect(rendered).toHaveLength(2);
    expect(el.textContent).toContain("ещё");
    expect(puts).toHaveLength(2);
    const end = "Начало ответа.\n\nхвост.\n\nещё одна строка.";
    update(end, false);
    clock.next();
    expect(rendered.at(-1)).toBe("ещё одна строка.");
    expect(el.textContent).not.toContain("строка");
    clock.next();
    expect(el.innerHTML).toBe(full(end));
    expect(stream.waiting).toBe(false);
    expect(clock.pending).toBe(0);
  });

  it("renders a burst of blocks ahead in several tasks and puts them in together, in a task of its own", () => {
    const { clock, el, rendered, puts, update } = setUp();
    update("Первый.", true);
    rendered.length = 0;
    const text = "Первый.\n\n" + para(8) + "хвост";
    update(text, true);
    let tasks = 0;
    while (puts.length < 2) {
      // Each task renders for the budget (three renders) and changes nothing on the page.
      expect(rendered.length).toBeLessThanOrEqual(3 * tasks);
      expect(el.textContent).not.toContain("Абзац");
      clock.next();
      tasks++;
    }
    // The first block, eight paragraphs and the tail, in four tasks after the update; the put in a fifth.
    expect(rendered).toHaveLength(10);
    expect(tasks).toBe(5);
    update(text, false);
    clock.all();
    expect(el.innerHTML).toBe(full(text));
  });

  it("puts a burst in over several frames, a share of its text each, and ends equal to the full render", () => {
    const clock = new Tasks();
    const frames: (() => void)[] = [];
    const frame = (fn: () => void) => {
      frames.push(fn);
      return () => frames.splice(frames.indexOf(fn), 1);
    };
    const el = document.createElement("div");
    const stream = new TwoStepStream(el, { clock, budgetMs: 1000, putChars: 48, frame });
    const update = (text: string, streaming: boolean) => stream.update(text, streaming, live, "", final);
    update("Первый.", true);
    const text = "Первый.\n\n" + para(8) + "хвост";
    update(text, true);
    clock.all();
    // A share ends with the block that reaches 48 characters: the first block (9) and three
    // paragraphs (16 each), then three paragraphs more, then the rest.
    const shown = () => el.querySelectorAll("p").length;
    expect(shown()).toBe(1 + 3);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(shown()).toBe(1 + 6);
    frames.shift()!();
    expect(el.textContent).toContain("хвост");
    update(text + " и конец.", false);
    while (clock.pending || frames.length) (frames.shift() ?? (() => clock.next()))();
    expect(el.innerHTML).toBe(full(text + " и конец."));
  });

  it("renders the tail of a put once, when the next change comes before its last share goes in", () => {
    const clock = new Tasks();
    const frames: (() => void)[] = [];
    const el = document.createElement("div");
    const frame = (fn: () => void) => {
      frames.push(fn);
      return () => frames.splice(frames.indexOf(fn), 1);
    };
    const stream = new TwoStepStream(el, { clock, budgetMs: 1000, putChars: 20, frame });
    const tails: string[] = [];
    const liveCounted = (text: string) => (tails.push(text), live(text));
    const update = (text: string) => stream.update(text, true, liveCounted, "", final);
    update("Первый.");
    const text = "Первый.\n\n" + para(3);
    update(text + "хвост");
    clock.all();
    expect(frames).toHaveLength(1);
    // The next change renders ahead (its own tail) while the first put's last share still waits.
    update(text + "хвост длиннее");
    clock.next();
    frames.shift()!();
    clock.all();
    while (frames.length) frames.shift()!();
    expect(tails.filter((t) => t === "хвост")).toHaveLength(1);
    expect(el.textContent).toContain("хвост длиннее");
  });

  it("takes the same update again (the answer rendered for something else) as no change", () => {
    const { clock, el, rendered, puts, update } = setUp();
    update("Первый.", true);
    update("Первый.\n\nВторой.\n\nх", true);
    clock.next();
    const renders = rendered.length;
    update("Первый.\n\nВторой.\n\nх", true);
    // The put waiting since the first of the two goes in with the next task, as it would have.
    clock.next();
    expect(puts).toHaveLength(2);
    expect(el.textContent).toContain("Второй.");
    expect(rendered).toHaveLength(renders);
    expect(clock.pending).toBe(0);
  });

  it("renders a block that comes again in the same change once, and the put renders nothing", () => {
    const { clock, el, rendered, puts, update } = setUp();
    update("Первый.", true);
    rendered.length = 0;
    const text = "Первый.\n\n---\n\nАбзац.\n\n---\n\nхвост";
    update(text, true);
    while (puts.length < 2) clock.next();
    expect(rendered).toEqual(["Первый.\n\n", "---\n\n", "Абзац.\n\n", "хвост"]);
    expect(el.querySelectorAll("hr")).toHaveLength(2);
    // What the put took is gone: the next change renders the block again.
    update(text + "\n\n---\n\nещё", true);
    clock.all();
    expect(rendered.slice(4)).toEqual(["хвост\n\n", "---\n\n", "ещё"]);
  });

  it("puts a text that grows faster than it renders in anyway once the last put is old", () => {
    const { clock, el, update } = setUp();
    update("Первый.", true);
    let text = "Первый.\n\n";
    // Nine blocks come in each round; an update and the task after it render six.
    const round = (k: number) => {
      text += para(9, 9 * k);
      update(text + "хвост", true);
      clock.next();
      clock.time += AHEAD_WAIT_MS / 5;
    };
    let k = 0;
    while (clock.time < AHEAD_WAIT_MS) round(k++);
    expect(el.textContent).not.toContain("Абзац");
    round(k++);
    clock.next();
    expect(el.textContent).toContain("Абзац номер 1.");
  });

  it("renders every block ahead for a new key, and puts each change in at once without two steps", () => {
    const { clock, el, rendered, update } = setUp();
    update("Первый.\n\nВторой.\n\nх", true);
    rendered.length = 0;
    update("Первый.\n\nВторой.\n\nхв", true, "k2");
    clock.next();
    expect(rendered).toEqual(["Первый.\n\n", "Второй.\n\n", "хв"]);
    clock.all();
    expect(rendered).toHaveLength(3);
    expect(el.textContent).toContain("хв");

    const once = setUp(false);
    once.update("Первый.", true);
    once.update("Первый.\n\nВторой.\n\nх", true);
    expect(once.el.textContent).toContain("Второй.");
    expect(once.clock.pending).toBe(0);
  });

  it("stops the waiting put when disposed", () => {
    const { clock, el, stream, update } = setUp();
    update("Первый.", true);
    update("Первый.\n\nВторой.\n\nх", true);
    stream.dispose();
    expect(clock.pending).toBe(0);
    expect(el.textContent).not.toContain("Второй");
  });
});
