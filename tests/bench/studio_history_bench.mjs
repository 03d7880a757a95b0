// The voice studio's history of 500 recordings: the time from the /api/chats/<id> reply to the
// rendered, laid-out history (the reply parsed, paired into recordings, each with its audio
// player), against rendering the same 500 texts as plain list rows in the same page. Medians of
// fresh mounts in Chromium with the program's style sheets, and their ratio.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const RECORDINGS = 500;
const RUNS = 7;

// Runs in the page.
async function measure([count, runs]) {
  const { createElement, createRoot, flushSync, VoiceForm, configureClient } = await import("/bench-entry.js");
  const now = Date.now();
  const messages = [];
  for (let i = 0; i < count; i++) {
    const base = { attachments: [], sources: [], media: [], status: "done", created_at: now - i * 60_000 };
    messages.push({ ...base, id: "q" + i, role: "user", content: `Запись ${i}: добрый вечер, это проверка озвучки.`, model_id: "", group_id: null, params: { voice: "Kore" } });
    messages.push({
      ...base,
      id: "a" + i,
      role: "assistant",
      content: "",
      model_id: "gemini-tts",
      group_id: "q" + i,
      params: null,
      media: [{ type: "audio", url: `/bench-missing/voice-${i}.mp3`, title: "Запись" }],
    });
  }
  const reply = JSON.stringify({ messages, title: "Озвучка", model_id: "gemini-tts", branches: [], project: null, share: null, private: 0, assistant: null, alts: {}, versions: {} });
  // The service answers at once with the prepared reply (and nothing else: the players' files are
  // missing); the clock starts when the form asks for the session.
  let asked = 0;
  configureClient({
    transport: async (url) => {
      if (!url.includes("/api/chats/")) return new Response("", { status: 404 });
      asked = performance.now();
      return new Response(reply, { status: 200, headers: { "Content-Type": "application/json" } });
    },
  });

  const mount = async (render, done) => {
    const host = document.createElement("div");
    host.style.cssText = "display:flex;flex-direction:column;height:1080px;width:1920px";
    document.body.append(host);
    const root = createRoot(host);
    const t0 = performance.now();
    const end = await render(root, host, t0);
    const t = end - (asked > t0 ? asked : t0);
    localStorage.clear();
    root.unmount();
    host.remove();
    void done;
    return t;
  };
  const studio = (root, host) =>
    new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (host.querySelectorAll(".st-rec").length < count) return;
        seen.disconnect();
        void host.offsetHeight;
        resolve(performance.now());
      });
      seen.observe(host, { childList: true, subtree: true });
      root.render(createElement(VoiceForm, { chatId: "c1", seed: null }));
    });
  const plain = async (root, host) => {
    const data = JSON.parse(reply);
    const texts = data.messages.filter((m) => m.role === "user").map((m) => m.content);
    flushSync(() => root.render(createElement("ul", null, texts.map((t, i) => createElement("li", { key: i }, t)))));
    void host.offsetHeight;
    return performance.now();
  };
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const studioMs = [];
  const plainMs = [];
  for (let i = 0; i < runs + 2; i++) {
    asked = 0;
    const s = await mount(studio);
    asked = 0;
    const p = await mount(plain);
    if (i >= 2) {
      studioMs.push(s);
      plainMs.push(p);
    }
  }
  return { studio: median(studioMs), plain: median(plainMs) };
}

const r = await runInPage({
  web,
  measure,
  args: [RECORDINGS, RUNS],
  include: ["highlight.js/lib/common", "dompurify", "marked"],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/core/ui/shell.css";',
    'import "/chat/chat.css";',
    'import "/studio/studio.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { VoiceForm } from "/studio/forms/VoiceForm.tsx";',
    'export { configureClient } from "/core/service/api.ts";',
  ],
});
if (!r) {
  console.log("studio_history_bench: skipped, no chromium on PATH");
} else {
  console.log(`voice studio history, ${RECORDINGS} recordings (1920x1080)`);
  console.log(`  reply to rendered history  ${r.studio.toFixed(1)} ms (median of ${RUNS} fresh mounts)`);
  console.log(`  plain <li> rows, ${RECORDINGS}      ${r.plain.toFixed(1)} ms`);
  console.log(`  ratio studio / plain       ${(r.studio / r.plain).toFixed(1)}`);
}
