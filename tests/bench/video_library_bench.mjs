// The video library with 1,000 items: an 8-second reload that brings the same list again, against
// the first render of that list in the same page (reply to laid-out rows). Medians of fresh mounts
// in Chromium with the program's style sheets, and their ratio.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const ITEMS = 1000;
const RUNS = 7;

// Runs in the page.
async function measure([count, runs]) {
  const { createElement, createRoot, VideoLibrary, configureClient } = await import("/bench-entry.js");
  const sources = ["studio", "director", "clips", "dub"];
  const items = Array.from({ length: count }, (_, i) => ({
    id: "v" + i,
    source: sources[i % 4],
    title: `Ролик ${i}: закат над морем`,
    sub: "Veo 3.1",
    created_at: 1_767_000_000_000 - i * 60_000,
    status: i === 0 ? "running" : "done",
    progress: i === 0 ? 42.6 : undefined,
    download: i % 4 === 2 ? `/api/tools/video/v${i}/zip` : `/bench-missing/v${i}.mp4`,
    count: 5,
    href: `/?tab=${sources[i % 4]}&job=v${i}&chat=c${i}`,
  }));
  const reply = JSON.stringify({ items });
  let answered = 0;
  configureClient({
    transport: async () => {
      answered += 1;
      return new Response(reply, { status: 200, headers: { "Content-Type": "application/json" } });
    },
  });
  // The 8-second reload is taken from the page's timer and run by hand.
  let reload = null;
  const realInterval = window.setInterval.bind(window);
  window.setInterval = (fn, ms, ...rest) => (ms === 8000 ? ((reload = fn), 0) : realInterval(fn, ms, ...rest));
  const settle = () => new Promise((r) => setTimeout(r, 0));

  const first = [];
  const again = [];
  for (let i = 0; i < runs + 2; i++) {
    const host = document.createElement("div");
    host.style.cssText = "height:1080px;width:1920px;overflow:auto";
    document.body.append(host);
    const root = createRoot(host);
    reload = null;
    const t0 = performance.now();
    await new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (host.querySelectorAll(".vl-item").length < count) return;
        seen.disconnect();
        void host.offsetHeight;
        resolve();
      });
      seen.observe(host, { childList: true, subtree: true });
      root.render(createElement(VideoLibrary, { onCreate() {}, onOpenChat() {}, onOpenTool() {} }));
    });
    const t1 = performance.now();
    while (!reload) await settle();
    const before = answered;
    const t2 = performance.now();
    reload();
    while (answered === before) await settle();
    await settle();
    await settle();
    void host.offsetHeight;
    const t3 = performance.now();
    if (i >= 2) {
      first.push(t1 - t0);
      again.push(t3 - t2);
    }
    root.unmount();
    host.remove();
  }
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { first: median(first), again: median(again) };
}

const r = await runInPage({
  web,
  measure,
  args: [ITEMS, RUNS],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/core/ui/shell.css";',
    'import "/studio/studio.css";',
    'import "/studio/media.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { VideoLibrary } from "/studio/video/VideoLibrary.tsx";',
    'export { configureClient } from "/core/service/api.ts";',
  ],
});
if (!r) {
  console.log("video_library_bench: skipped, no chromium on PATH");
} else {
  console.log(`video library, ${ITEMS} items (1920x1080)`);
  console.log(`  first render            ${r.first.toFixed(1)} ms (median of ${RUNS} fresh mounts)`);
  console.log(`  8-s reload, same list   ${r.again.toFixed(2)} ms`);
  console.log(`  ratio reload / first    ${(r.again / r.first).toFixed(3)}`);
}
