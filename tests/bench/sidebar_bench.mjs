// The chat history's first render with 2,000 chats, against rendering the same chats as plain list
// items in the same page: the time from render to a laid-out page, median of several fresh mounts,
// and their ratio. Runs in Chromium with the TypeScript sources served by Vite and the program's
// style sheets loaded, as the main window runs them.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const CHATS = 2000;
const RUNS = 15;

// Runs in the page: mounts each list into a fresh root, forces layout, and returns the times.
async function measure([count, runs]) {
  const { createElement, createRoot, flushSync, ChatSidebar, setAppState } = await import("/bench-entry.js");
  const now = Date.now();
  const chats = Array.from({ length: count }, (_, i) => ({
    id: "c" + i,
    title: `Разговор ${i}: план запуска, тексты и картинки`,
    kind: i % 17 === 0 ? "code" : "chat",
    model_id: "auto",
    pinned: i % 97 === 0 ? 1 : 0,
    updated_at: now - i * 3_600_000,
    private: 0,
  }));
  setAppState({ chats, authed: true });
  const noop = () => {};
  const sidebar = () =>
    createElement(ChatSidebar, {
      current: "c5",
      view: "chat",
      onOpen: noop,
      onNew: noop,
      onSearch: noop,
      onCmd: noop,
    });
  const plain = () =>
    createElement(
      "ul",
      null,
      chats.map((c) => createElement("li", { key: c.id }, c.title)),
    );
  const time = (element) => {
    const times = [];
    for (let i = 0; i < runs + 3; i++) {
      const host = document.createElement("div");
      host.style.cssText = "display:flex;height:691px;width:921px";
      document.body.append(host);
      const root = createRoot(host);
      const t0 = performance.now();
      flushSync(() => root.render(element()));
      void host.offsetHeight;
      const t = performance.now() - t0;
      root.unmount();
      host.remove();
      if (i >= 3) times.push(t);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  // Alternated, so that both see the same warm page.
  const sidebarMs = [];
  const plainMs = [];
  for (let round = 0; round < 3; round++) {
    sidebarMs.push(time(sidebar));
    plainMs.push(time(plain));
  }
  return {
    sidebar: Math.min(...sidebarMs),
    plain: Math.min(...plainMs),
    rows: document.querySelectorAll(".side-row").length,
  };
}

const r = await runInPage({
  web,
  measure,
  args: [CHATS, RUNS],
  // One module for the page that brings React and the sidebar with the program's style sheets.
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/core/ui/shell.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { ChatSidebar } from "/core/ui/ChatSidebar.tsx";',
    'export { setAppState } from "/core/state/state.ts";',
  ],
});
if (!r) {
  console.log("sidebar_bench: skipped, no chromium on PATH");
} else {
  console.log(`chat history, ${CHATS} chats (the first 80 unpinned shown, pinned ones above them)`);
  console.log(`  sidebar first render      ${r.sidebar.toFixed(2)} ms (best of 3 rounds, each the median of ${RUNS} fresh mounts)`);
  console.log(`  plain <li> list, ${CHATS} rows ${r.plain.toFixed(2)} ms`);
  console.log(`  ratio sidebar / plain     ${(r.sidebar / r.plain).toFixed(2)}`);
}
