// The chat's answer rendering in Chromium, with the TypeScript sources served by Vite and the
// program's style sheets loaded:
// 1. A 48 KB answer streams in 2,000 deltas. Main-thread time per flush (render and layout) of the
//    streamed render, which keeps finished blocks and renders only the tail again, against a full
//    renderMarkdown of the whole text per flush in the same page (sampled on every 20th flush, as
//    the full render is slow); the goal is a ratio of at most 0.1.
// 2. A chat of 500 answers scrolled from top to bottom: the longest frame of the message list
//    against the same chat rendered as plain text in the same page; and the time to open it.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const DELTAS = 2000;
const ANSWERS = 500;

/** A model answer of about `bytes` bytes: headings, prose, lists, tables and code blocks. */
function answerText(bytes, seed = 0) {
  const section = (i) =>
    [
      `## Шаг ${i + seed}: разбор`,
      "",
      `Рассмотрим случай ${i}: проверяем границы, сравниваем с эталоном и считаем остаток по **модулю** ${i + 3}.`,
      "",
      "- первое: проверяем вход;",
      "- второе: считаем `сумму`;",
      "- третье: пишем вывод.",
      "",
      "| n | f(n) |",
      "|---|------|",
      `| ${i} | ${i * i} |`,
      "",
      "```python",
      `def step_${i}(values):`,
      "    total = sum(v * v for v in values)",
      "    return total / max(len(values), 1)",
      "```",
      "",
    ].join("\n");
  let text = "";
  for (let i = 1; new TextEncoder().encode(text).length < bytes; i++) text += section(i);
  return text;
}

// Runs in the page.
async function measure([streamText, deltas, answerTexts]) {
  const { createElement, createRoot, flushSync, renderMarkdown, StreamedHtml, MessageList } = await import(
    "/bench-entry.js"
  );
  const render = (t) => renderMarkdown(t, [], false, true);
  const cut = (k) => streamText.slice(0, Math.ceil((streamText.length * k) / deltas));

  const box = () => {
    const el = document.createElement("div");
    el.className = "md";
    el.style.cssText = "width:760px";
    document.body.append(el);
    return el;
  };
  const streamed = () => {
    const el = box();
    const s = new StreamedHtml(el);
    const times = [];
    for (let k = 1; k <= deltas; k++) {
      const text = cut(k);
      const t0 = performance.now();
      s.update(text, true, render);
      void el.offsetHeight;
      times.push(performance.now() - t0);
    }
    el.remove();
    return times;
  };
  const full = () => {
    const el = box();
    const times = [];
    for (let k = 20; k <= deltas; k += 20) {
      const text = cut(k);
      const t0 = performance.now();
      el.innerHTML = render(text);
      void el.offsetHeight;
      times.push(performance.now() - t0);
    }
    el.remove();
    return times;
  };
  const mean = (a) => a.reduce((s, t) => s + t, 0) / a.length;
  streamed();
  full();
  const streamMs = [];
  const fullMs = [];
  for (let round = 0; round < 2; round++) {
    streamMs.push(mean(streamed()));
    fullMs.push(mean(full()));
  }

  // The long chat.
  const message = (id, role, content, groupId, i) => ({
    id,
    role,
    content,
    model_id: role === "user" ? "" : "gpt-6.1",
    group_id: groupId,
    attachments: [],
    sources: [],
    media: [],
    status: "done",
    created_at: i,
    params: null,
  });
  const messages = answerTexts.flatMap((text, i) => [
    message("q" + i, "user", `Вопрос ${i}: как посчитать шаг ${i}?`, null, i),
    message("a" + i, "assistant", text, "q" + i, i),
  ]);
  const frames = (scroller) =>
    new Promise((done) => {
      const times = [];
      let last = performance.now();
      const step = (now) => {
        times.push(now - last);
        last = now;
        if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) return done(times);
        scroller.scrollTop += 600;
        requestAnimationFrame(step);
      };
      requestAnimationFrame((now) => {
        last = now;
        requestAnimationFrame(step);
      });
    });
  const scroll = async (element, scrollerOf) => {
    const host = document.createElement("div");
    host.style.cssText = "display:flex;flex-direction:column;height:800px;width:1280px";
    document.body.append(host);
    const root = createRoot(host);
    const t0 = performance.now();
    flushSync(() => root.render(element));
    void host.offsetHeight;
    const open = performance.now() - t0;
    const scroller = scrollerOf(host);
    scroller.scrollTop = 0;
    await new Promise((r) => setTimeout(r, 200));
    const times = await frames(scroller);
    root.unmount();
    host.remove();
    return { longest: Math.max(...times.slice(1)), frames: times.length, open };
  };
  // A scroll flag of its own for each round: the list leaves it set once it reaches the bottom.
  const list = () => createElement(MessageList, { messages, busy: false, stick: { current: false } });
  const plain = createElement(
    "div",
    { className: "plain", style: { overflowY: "auto", flex: 1 } },
    messages.map((m) => createElement("p", { key: m.id, style: { whiteSpace: "pre-wrap" } }, m.content)),
  );
  const listRuns = [];
  const plainRuns = [];
  for (let round = 0; round < 2; round++) {
    listRuns.push(await scroll(list(), (h) => h.querySelector(".msg-scroll")));
    plainRuns.push(await scroll(plain, (h) => h.querySelector(".plain")));
  }
  return {
    kb: new TextEncoder().encode(streamText).length / 1024,
    stream: Math.min(...streamMs),
    full: Math.min(...fullMs),
    list: listRuns.reduce((a, b) => (a.longest < b.longest ? a : b)),
    plain: plainRuns.reduce((a, b) => (a.longest < b.longest ? a : b)),
  };
}

const r = await runInPage({
  web,
  measure,
  args: [answerText(48 * 1024), DELTAS, Array.from({ length: ANSWERS }, (_, i) => answerText(900, i))],
  viewport: { width: 1280, height: 800 },
  include: ["dompurify", "marked", "highlight.js/lib/common"],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/chat/chat.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { renderMarkdown } from "/core/text/markdown.ts";',
    'export { StreamedHtml } from "/chat/streamRender.ts";',
    'export { MessageList } from "/chat/MessageList.tsx";',
  ],
});
if (!r) {
  console.log("chat_render_bench: skipped, no chromium on PATH");
} else {
  console.log(`streaming a ${r.kb.toFixed(1)} KB answer in ${DELTAS} deltas (render and layout per flush)`);
  console.log(`  streamed render, tail only     ${r.stream.toFixed(3)} ms per flush (mean, best of 2 rounds)`);
  console.log(`  full renderMarkdown per flush  ${r.full.toFixed(3)} ms per flush (mean of every 20th flush)`);
  console.log(`  ratio streamed / full          ${(r.stream / r.full).toFixed(3)} (goal <= 0.1)`);
  console.log(`scrolling a chat of ${ANSWERS} answers from top to bottom, 600 px per frame`);
  console.log(`  message list   longest frame ${r.list.longest.toFixed(1)} ms over ${r.list.frames} frames`);
  console.log(`  plain text     longest frame ${r.plain.longest.toFixed(1)} ms over ${r.plain.frames} frames`);
  console.log(`  ratio list / plain           ${(r.list.longest / r.plain.longest).toFixed(2)}`);
  console.log(`opening that chat (first render and layout): list ${r.list.open.toFixed(0)} ms, plain ${r.plain.open.toFixed(0)} ms`);
}
