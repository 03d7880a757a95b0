// One keystroke in "Кадр для видеомодели" of a director draft of 15 scenes (the whole page: form,
// pickers, scene editors), against one keystroke in a bare text area of the same page. Main-thread
// time from the input event to the laid-out page, in Chromium with a production build of the page
// and the program's style sheets; the means of both, and their ratio.
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumPath } from "./lib/browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const webRequire = createRequire(resolve(web, "package.json"));
const KEYS = 300;

// Runs in the page.
async function measure([keys]) {
  const { createElement, createRoot, DirectorView, configureClient } = window.benchKit;
  const scenes = Array.from({ length: 15 }, (_, i) => ({
    dur: 6,
    camera: "push",
    visual: `Кадр ${i + 1}: утро в кофейне, бариста ставит первую чашку на стойку, тёплый свет из окна`,
    text: i === 0 ? "Зерно" : "",
    voice: `Реплика диктора к сцене ${i + 1}.`,
    hero: false,
    who: [],
    speaker: null,
  }));
  const job = {
    id: "dj1",
    name: "Утро в кофейне",
    status: "draft",
    created_at: 1_767_000_000_000,
    duration: 90,
    opts: { idea: "Утро в кофейне «Зерно»: бариста и первая чашка", duration: 90 },
    script: { title: "Утро в кофейне", music: "warm acoustic pop, no vocals", scenes },
    scenes: scenes.map(() => ({ st: "draft" })),
    quote: { total: 90 },
  };
  const replies = {
    "/api/tools/director": { jobs: [job] },
    "/api/tools/director/dj1": { job, quote: { total: 90 } },
    "/api/tools/director/heroes": { heroes: [], max: 10 },
  };
  configureClient({
    transport: async (url) => {
      const path = String(url).replace(/^[a-z-]+:\/\/[^/]*/, "").split("?")[0];
      const body = replies[path] ?? {};
      return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
    },
  });

  const host = document.createElement("div");
  host.style.cssText = "height:1080px;width:1920px;overflow:auto";
  document.body.append(host);
  const bare = document.createElement("textarea");
  bare.rows = 2;
  bare.addEventListener("input", () => {});
  document.body.append(bare);
  createRoot(host).render(createElement(DirectorView, { jobId: "dj1" }));
  while (host.querySelectorAll(".dr-scene").length < 15) await new Promise((r) => setTimeout(r, 10));
  const frame = host.querySelectorAll(".dr-scene")[7].querySelector("textarea");

  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  const key = (el, i) => {
    const t0 = performance.now();
    setValue.call(el, el.value + "абвгд"[i % 5]);
    el.dispatchEvent(new Event("input", { bubbles: true }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  };
  const director = [];
  const plain = [];
  for (let i = 0; i < keys + 30; i++) {
    const d = key(frame, i);
    const p = key(bare, i);
    if (i >= 30) {
      director.push(d);
      plain.push(p);
    }
    // Timers and paints of the page run between two keystrokes, as they would while typing.
    await new Promise((r) => setTimeout(r, 0));
  }
  // Means: the page's clock is coarse, and its jitter averages out over many keystrokes.
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  return { director: mean(director), plain: mean(plain), typed: frame.value.length };
}

const chromium = chromiumPath();
if (!chromium) {
  console.log("director_scene_bench: skipped, no chromium on PATH");
  process.exit(0);
}
const built = await webRequire("esbuild").build({
  stdin: {
    contents: [
      'import "./core/ui/tokens.css";',
      'import "./core/ui/shell.css";',
      'import "./studio/studio.css";',
      'import "./studio/media.css";',
      'import { createElement } from "react";',
      'import { createRoot } from "react-dom/client";',
      'import { DirectorView } from "./studio/DirectorView";',
      'import { configureClient } from "./core/service/api";',
      "window.benchKit = { createElement, createRoot, DirectorView, configureClient };",
    ].join("\n"),
    resolveDir: web,
    loader: "tsx",
  },
  outdir: "out",
  write: false,
  bundle: true,
  format: "esm",
  target: "es2022",
  jsx: "automatic",
  minify: true,
  define: { "process.env.NODE_ENV": '"production"', "import.meta.env": "{}" },
  loader: { ".woff2": "empty", ".png": "empty", ".svg": "empty" },
  logLevel: "error",
  absWorkingDir: web,
});
const js = built.outputFiles.find((f) => f.path.endsWith(".js")).text;
const css = built.outputFiles.find((f) => f.path.endsWith(".css"))?.text ?? "";

const browser = await webRequire("playwright-core").chromium.launch({
  executablePath: chromium,
  args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
});
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  const safe = (text) => text.replace(/<\/(script|style)/gi, "<\\/$1");
  await page.setContent(
    `<!doctype html><html lang="ru"><head><meta charset="utf-8"><style>${safe(css)}</style></head>` +
      `<body><script type="module">${safe(js)}</script></body></html>`,
  );
  await page.waitForFunction(() => !!window.benchKit);
  const r = await page.evaluate(async ([source, a]) => new Function(`return (${source})`)()(a), [
    measure.toString(),
    [KEYS],
  ]);
  console.log(`director draft, 15 scenes: one keystroke in «Кадр для видеомодели» (means of ${KEYS}, 1920x1080)`);
  console.log(`  director page      ${r.director.toFixed(3)} ms`);
  console.log(`  bare text area     ${r.plain.toFixed(3)} ms`);
  console.log(`  ratio director / bare   ${(r.director / r.plain).toFixed(2)}`);
} finally {
  await browser.close();
}
