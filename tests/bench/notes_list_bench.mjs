// The notes' list with 2,000 notes, from the service's reply text to the laid-out list, against
// parsing the same reply and rendering its titles as 2,000 plain list items in the same page:
// median of several fresh mounts, best of three alternated rounds, and their ratio. Runs in
// Chromium with the TypeScript sources served by Vite and the program's style sheets loaded.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const NOTES = 2000;
const RUNS = 15;

// Runs in the page: parses the reply and mounts each list into a fresh root, forces layout.
async function measure([count, runs]) {
  const { createElement, createRoot, flushSync, NoteList } = await import("/bench-entry.js");
  const now = Date.now();
  const reply = JSON.stringify({
    notes: Array.from({ length: count }, (_, i) => ({
      id: "n" + i,
      title: `Ответ ${i}: цены на аренду офиса и склада`,
      content: "## Цены\n\n- офис: **1 200 ₽** за м²",
      created_at: now - i * 3_600_000,
      model_id: i % 3 === 0 ? "claude-sonnet-5.5" : i % 3 === 1 ? "gone-model" : null,
      chat_id: "c" + i,
    })),
  });
  const noop = () => {};
  const list = () =>
    createElement(NoteList, { notes: JSON.parse(reply).notes, search: "", selectedId: "n5", onSelect: noop });
  const plain = () =>
    createElement(
      "ul",
      null,
      JSON.parse(reply).notes.map((n) => createElement("li", { key: n.id }, n.title)),
    );
  const time = (element) => {
    const times = [];
    for (let i = 0; i < runs + 3; i++) {
      const host = document.createElement("div");
      host.style.cssText = "display:flex;flex-direction:column;height:691px;width:340px;overflow:auto";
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
  const listMs = [];
  const plainMs = [];
  for (let round = 0; round < 3; round++) {
    listMs.push(time(list));
    plainMs.push(time(plain));
  }
  return { list: Math.min(...listMs), plain: Math.min(...plainMs) };
}

const r = await runInPage({
  web,
  measure,
  args: [NOTES, RUNS],
  // The note view renders Markdown: its CommonJS packages are prepared for the browser.
  include: ["highlight.js/lib/common", "dompurify", "marked"],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/work/kit/work.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { NoteList } from "/work/notes/NotesView.tsx";',
  ],
});
if (!r) {
  console.log("notes_list_bench: skipped, no chromium on PATH");
} else {
  console.log(`notes list, ${NOTES} notes from the reply text to the laid-out list`);
  console.log(`  notes list            ${r.list.toFixed(2)} ms (best of 3 rounds, each the median of ${RUNS} fresh mounts)`);
  console.log(`  plain <li> of titles  ${r.plain.toFixed(2)} ms`);
  console.log(`  ratio list / plain    ${(r.list / r.plain).toFixed(2)}`);
}
