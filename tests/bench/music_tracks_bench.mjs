// The music studio's track list of a session of 200 generations with two tracks each (400
// tracks): the time from the /api/chats/<id> reply to the rendered, laid-out list (the reply
// parsed, paired into generations, each track a row with its tile, player, actions and title),
// against rendering 400 plain <audio> rows in the same page. Medians of fresh mounts in Chromium
// with the program's style sheets, and their ratio.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const GENERATIONS = 200;
const RUNS = 7;

// Runs in the page.
async function measure([count, runs]) {
  const { createElement, createRoot, flushSync, MusicForm, configureClient } = await import("/bench-entry.js");
  const now = Date.now();
  const messages = [];
  const track = (i, n) => ({
    type: "audio",
    url: `/bench-missing/track-${i}-${n}.mp3`,
    title: `Песня ${i}`,
    lyrics: "[Куплет]\nтекст",
    ref: { task: `t${i}-${n}`, res: "", sound: true, audio: `/bench-missing/track-${i}-${n}.mp3`, dur: 150 },
  });
  for (let i = 0; i < count; i++) {
    const base = { attachments: [], sources: [], status: "done", created_at: now - i * 60_000 };
    messages.push({ ...base, id: "q" + i, role: "user", content: `Песня ${i} о море и поездах`, model_id: "", group_id: null, media: [], params: { version: "V6", style: "инди-поп" } });
    messages.push({ ...base, id: "a" + i, role: "assistant", content: "", model_id: "suno", group_id: "q" + i, params: null, media: [track(i, 1), track(i, 2)] });
  }
  const reply = JSON.stringify({ messages, title: "Музыка", model_id: "suno", branches: [], project: null, share: null, private: 0, assistant: null, alts: {}, versions: {} });
  let asked = 0;
  configureClient({
    transport: async (url) => {
      if (!url.includes("/api/chats/")) return new Response("", { status: 404 });
      asked = performance.now();
      return new Response(reply, { status: 200, headers: { "Content-Type": "application/json" } });
    },
  });

  const rows = count * 2;
  const mount = async (render) => {
    const host = document.createElement("div");
    host.style.cssText = "display:flex;flex-direction:column;height:1080px;width:1920px";
    document.body.append(host);
    const root = createRoot(host);
    const t0 = performance.now();
    const end = await render(root, host);
    const t = end - (asked > t0 ? asked : t0);
    localStorage.clear();
    root.unmount();
    host.remove();
    return t;
  };
  const studio = (root, host) =>
    new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (host.querySelectorAll(".st-track").length < rows) return;
        seen.disconnect();
        void host.offsetHeight;
        resolve(performance.now());
      });
      seen.observe(host, { childList: true, subtree: true });
      root.render(createElement(MusicForm, { chatId: "c1", seed: null }));
    });
  const plain = async (root, host) => {
    const data = JSON.parse(reply);
    const urls = data.messages.flatMap((m) => m.media.map((x) => x.url));
    flushSync(() =>
      root.render(
        createElement(
          "ul",
          null,
          urls.map((u, i) => createElement("li", { key: i }, createElement("audio", { src: u, controls: true, preload: "none" }))),
        ),
      ),
    );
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
  args: [GENERATIONS, RUNS],
  include: ["highlight.js/lib/common", "dompurify", "marked"],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/core/ui/shell.css";',
    'import "/chat/chat.css";',
    'import "/studio/studio.css";',
    'import "/studio/media.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { MusicForm } from "/studio/forms/MusicForm.tsx";',
    'export { configureClient } from "/core/service/api.ts";',
  ],
});
if (!r) {
  console.log("music_tracks_bench: skipped, no chromium on PATH");
} else {
  console.log(`music studio track list, ${GENERATIONS} generations, ${GENERATIONS * 2} tracks (1920x1080)`);
  console.log(`  reply to rendered list     ${r.studio.toFixed(1)} ms (median of ${RUNS} fresh mounts)`);
  console.log(`  plain <audio> rows, ${GENERATIONS * 2}   ${r.plain.toFixed(1)} ms`);
  console.log(`  ratio studio / plain       ${(r.studio / r.plain).toFixed(1)}`);
}
