// The site builder while a 60 KB answer with 8 files streams: the main-thread render time of each
// 80 ms flush of the text (React's own measure of each commit, in Chromium), against one render of
// the same finished answer when the chat is opened, in the same page. Prints the median per flush,
// the number of flushes, the full render and their ratio; the goal is a flush well under one full
// render, so that streaming stays smooth however long the answer grows.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const RUNS = 5;

// Runs in the page.
async function measure([runs]) {
  const { createElement, createRoot, Profiler, SiteBuilder, configureClient } = await import("/bench-entry.js");

  // The answer: a short note and eight files of about 7.5 KB each, 60 KB in all.
  const page = (i) =>
    `<!DOCTYPE html>\n<html lang="ru"><head><link rel="stylesheet" href="style.css"></head><body>\n` +
    Array.from({ length: 90 }, (_, k) => `<section id="s${k}"><h2>Раздел ${k} страницы ${i}</h2><p>Текст раздела.</p></section>`).join("\n") +
    "\n</body></html>";
  const css = Array.from({ length: 420 }, (_, k) => `.c${k}{margin:${k % 9}px;color:#${(k * 4099).toString(16).padStart(6, "0").slice(-6)}}`).join("\n");
  const files = [["index.html", page(0)], ...Array.from({ length: 6 }, (_, i) => [`page${i + 1}.html`, page(i + 1)]), ["style.css", css]];
  const answer = "Собрал сайт по описанию.\n\n" + files.map(([p, body]) => "```" + p.split(".").pop() + " " + p + "\n" + body + "\n```").join("\n\n");
  const CHUNK = 120;
  const lines = [
    { e: "chat", chatId: "c1", questionId: "q1", isNew: true, attachments: [] },
    { e: "start", id: "a1", model: "claude-sonnet-5.5" },
  ];
  for (let i = 0; i < answer.length; i += CHUNK) lines.push({ e: "text", id: "a1", t: answer.slice(i, i + CHUNK) });
  lines.push({ e: "done", id: "a1" });
  const encoder = new TextEncoder();
  const finished = [
    { id: "q1", role: "user", content: "Кафе", attachments: [], sources: [], media: [], status: "done", model_id: "", group_id: null, params: null, created_at: 1 },
    { id: "a1", role: "assistant", content: answer, attachments: [], sources: [], media: [], status: "done", model_id: "claude-sonnet-5.5", group_id: "q1", params: null, created_at: 2 },
  ];

  const json = (value, status = 200) => new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
  configureClient({
    transport: async (url) => {
      if (url.includes("/api/chat") && !url.includes("/api/chats")) {
        // The stream: a few lines every 4 ms, like a fast model.
        let at = 0;
        const body = new ReadableStream({
          async pull(controller) {
            if (at >= lines.length) return controller.close();
            await new Promise((r) => setTimeout(r, 4));
            const batch = lines.slice(at, at + 3);
            at += 3;
            controller.enqueue(encoder.encode(batch.map((l) => JSON.stringify(l) + "\n").join("")));
          },
        });
        return new Response(body, { status: 200, headers: { "Content-Type": "application/x-ndjson" } });
      }
      if (url.includes("/api/chats/c1")) return json({ messages: finished, title: "Кафе", model_id: "claude-sonnet-5.5" });
      if (url.includes("/api/sites")) return json({ site: null, soon: false, domain: "site.test", buyDomains: false, unread: 0 });
      return json({ error: "нет" }, 404);
    },
  });

  const mount = (props, until) =>
    new Promise((resolve) => {
      const host = document.createElement("div");
      host.style.cssText = "display:flex;flex-direction:column;height:1080px;width:1920px";
      document.body.append(host);
      const root = createRoot(host);
      const commits = [];
      const onRender = (_id, _phase, actual) => commits.push(actual);
      const check = setInterval(() => {
        if (!until(host)) return;
        clearInterval(check);
        setTimeout(() => {
          root.unmount();
          host.remove();
          localStorage.clear();
          resolve(commits);
        }, 50);
      }, 20);
      root.render(createElement(Profiler, { id: "sb", onRender }, createElement(SiteBuilder, { onBack() {}, onCreated() {}, ...props })));
    });
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const chips = (host) => host.querySelectorAll(".sb-chip:not(.is-writing)").length >= 8;
  const idle = (host) => chips(host) && !!host.querySelector('button[aria-label="Отправить"]');

  const perFlush = [];
  const flushes = [];
  const full = [];
  for (let i = 0; i < runs + 1; i++) {
    const streamed = await mount({ chatId: null, start: "Кафе" }, idle);
    // The commits of the text flushes: all but the first few (the question, the start) and the last (the end).
    const textCommits = streamed.slice(3, -2);
    const opened = await mount({ chatId: "c1" }, chips);
    if (i === 0) continue; // warm-up
    perFlush.push(median(textCommits));
    flushes.push(textCommits.length);
    full.push(Math.max(...opened));
  }
  return { perFlush: median(perFlush), flushes: median(flushes), full: median(full), chars: answer.length };
}

const r = await runInPage({
  web,
  measure,
  args: [RUNS],
  include: ["highlight.js/lib/common", "dompurify", "marked"],
  viewport: { width: 1920, height: 1080 },
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/core/ui/shell.css";',
    'export { createElement, Profiler } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { SiteBuilder } from "/sites/builder/SiteBuilder.tsx";',
    'export { configureClient } from "/core/service/api.ts";',
  ],
});
if (!r) {
  console.log("site_stream_bench: skipped, no chromium on PATH");
} else {
  console.log(`site builder, a ${(r.chars / 1024).toFixed(0)} KB answer with 8 files streaming (1920x1080)`);
  console.log(`  render per 80 ms flush       ${r.perFlush.toFixed(2)} ms (median, ${r.flushes} flushes a turn)`);
  console.log(`  one render of the answer     ${r.full.toFixed(2)} ms (opening the finished chat)`);
  console.log(`  ratio flush / full render    ${(r.perFlush / r.full).toFixed(2)} (median of ${RUNS} turns)`);
}
