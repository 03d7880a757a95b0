#!/usr/bin/env node
// The code editor's two hot paths, each against a plain baseline measured in the same run, in
// Chromium with the TypeScript sources served by Vite: switching tabs between two 5,000-line files
// in one editor view with their cached states, against making a fresh editor state of the file's
// text at every switch; and the search over 300 files of 1,000 lines, against a plain loop of
// `includes` over the same lines. Prints the median time of several rounds and the ratio.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");

// Runs in the page.
async function measure([switches, rounds]) {
  const { EditorView, baseExtensions, fileState, searchFiles } =
    await import("/bench-entry.js");
  const median = (fn) => {
    fn();
    const times = [];
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      fn();
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };

  const file = (tag) =>
    Array.from(
      { length: 5000 },
      (_, i) =>
        `export function ${tag}${i}(a, b) { return a + b * ${i}; } // строка ${i}`,
    ).join("\n");
  const texts = { "a.js": file("alpha"), "b.js": file("beta") };
  const host = document.createElement("div");
  host.style.cssText = "height:700px;width:900px;display:flex";
  document.body.append(host);
  const base = baseExtensions(() => {});
  const view = new EditorView({
    state: fileState("a.js", texts["a.js"], base),
    parent: host,
  });
  view.dom.style.flex = "1";
  const cached = {
    "a.js": { state: view.state, text: texts["a.js"] },
    "b.js": {
      state: fileState("b.js", texts["b.js"], base),
      text: texts["b.js"],
    },
  };
  const show = (state) => {
    view.setState(state);
    void view.contentDOM.offsetHeight;
  };
  const switchCached = () => {
    for (let i = 0; i < switches; i++) {
      const path = i % 2 ? "a.js" : "b.js";
      // As the editor does: the cached state counts while the text it was made of is the file's.
      const entry = cached[path];
      show(
        entry.text === texts[path]
          ? entry.state
          : fileState(path, texts[path], base),
      );
    }
  };
  const switchFresh = () => {
    for (let i = 0; i < switches; i++) {
      const path = i % 2 ? "a.js" : "b.js";
      show(fileState(path, texts[path], base));
    }
  };
  const tabs = { ours: median(switchCached), plain: median(switchFresh) };
  view.destroy();

  const files = new Map();
  for (let f = 0; f < 300; f++) {
    const lines = Array.from(
      { length: 1000 },
      (_, i) => `  const value${i} = compute(${f}, ${i}); // Вычисление ${i}`,
    );
    if (f % 50 === 7) lines[500] = "  const target = findNeedle(list);";
    files.set(`src/module${f}.js`, lines.join("\n"));
  }
  const paths = [...files.keys()];
  const textOf = (p) => files.get(p);
  const query = "needle";
  const plainSearch = () => {
    const hits = [];
    for (const p of paths) {
      const lines = textOf(p).split("\n");
      for (let i = 0; i < lines.length && hits.length < 300; i++)
        if (lines[i].includes(query)) hits.push([p, i + 1]);
    }
    return hits;
  };
  const found = searchFiles(paths, textOf, query).length;
  const search = {
    ours: median(() => searchFiles(paths, textOf, query)),
    plain: median(plainSearch),
    found,
  };
  return { tabs, search };
}

const SWITCHES = 20;
const r = await runInPage({
  web,
  measure,
  args: [SWITCHES, 9],
  entry: [
    'export { EditorView } from "@codemirror/view";',
    'export { baseExtensions, fileState } from "/code/editorSetup.ts";',
    'export { searchFiles } from "/code/search.ts";',
  ],
});
if (!r) {
  console.log("code_editor_bench: skipped, no chromium on PATH");
} else {
  if (r.search.found !== 6)
    throw new Error(`the search found ${r.search.found} lines, not 6`);
  const line = (name, v) =>
    console.log(`  ${name.padEnd(44)} ${v.toFixed(2)} ms`);
  console.log(
    `code editor: ${SWITCHES} tab switches between two 5,000-line files (median of 9 rounds)`,
  );
  line("cached editor states", r.tabs.ours);
  line("a fresh state at each switch", r.tabs.plain);
  console.log(
    `  ratio cached / fresh                         ${(r.tabs.ours / r.tabs.plain).toFixed(2)}`,
  );
  console.log(
    "code editor: search over 300 files of 1,000 lines (median of 9 rounds)",
  );
  line("searchFiles, case ignored, at most 300 hits", r.search.ours);
  line("plain includes loop over the lines", r.search.plain);
  console.log(
    `  ratio search / plain                         ${(r.search.ours / r.search.plain).toFixed(2)}`,
  );
}
