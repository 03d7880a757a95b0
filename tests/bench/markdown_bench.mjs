// Renders a 48 KB model answer with code blocks, formulas, a table and citations through the answer
// renderer and prints the time per render, against the plain way with the same libraries in the same
// page: marked.parse with highlight.js for the code blocks, then DOMPurify.sanitize of the whole. The
// renderer runs as the pages run it, in Chromium, with its TypeScript source served by Vite; without a
// Chromium on PATH it runs in Node over a jsdom window (whose DOM makes the sanitiser several times
// slower).
// Then, in Chromium: an answer with one finished 20 KB code block without a language, the longest
// main-thread task until the block shows highlighted, against the same block tagged with its language.
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromiumPath, freePort } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const fromWeb = (path) =>
  import(pathToFileURL(join(web, "node_modules", path)).href);

function answer(targetBytes) {
  const section = (i) =>
    [
      `## Шаг ${i}: разбор задачи`,
      "",
      `Рассмотрим функцию $f(x) = x^${(i % 5) + 2} + ${i}x$ на отрезке $[0, ${i + 1}]$; по теореме [1] её производная`,
      `равна $f'(x) = ${(i % 5) + 2}x^${(i % 5) + 1} + ${i}$, а цена вопроса - $5 и $10 за подход [2].`,
      "",
      "$$\\int_0^{" +
        (i + 1) +
        "} f(x)\\,dx = \\frac{x^{" +
        ((i % 5) + 3) +
        "}}{" +
        ((i % 5) + 3) +
        "} \\Big|_0^{" +
        (i + 1) +
        "}$$",
      "",
      "- **первое**: проверяем границы;",
      "- *второе*: сравниваем с \\(\\sqrt{2}\\);",
      "- `третье`: считаем остаток.",
      "",
      "| n | f(n) | f'(n) |",
      "|---|------|-------|",
      ...Array.from(
        { length: 4 },
        (_, k) => `| ${k} | ${k ** 2 + i * k} | ${2 * k + i} |`,
      ),
      "",
      "```python",
      `def solve_${i}(values):`,
      '    """Считает сумму квадратов и среднее."""',
      "    total = sum(v * v for v in values)",
      "    mean = total / max(len(values), 1)",
      "    for k, v in enumerate(values):",
      `        if v > ${i}:`,
      '            print(f"{k}: {v} > порога")',
      "    return total, mean",
      "```",
      "",
      "```ts",
      `export function area${i}(w: number, h: number): number {`,
      "  const s = w * h; // $s$ в коде не формула",
      "  return Math.round(s * 100) / 100;",
      "}",
      "```",
      "",
    ].join("\n");
  let text = "";
  for (let i = 1; Buffer.byteLength(text) < targetBytes; i++)
    text += section(i);
  return text;
}

const sources = [
  { url: "https://example.com/theorem", title: "Теорема" },
  { url: "https://example.com/prices", title: "Цены" },
];

// The baseline, served by Vite as a module of its own.
const BASELINE_ID = "/@bench-baseline";
const baselineSource = `
import { Marked } from "marked";
import DOMPurify from "dompurify";
import hljs from "highlight.js/lib/common";
const marked = new Marked({
  gfm: true,
  renderer: {
    code({ text, lang }) {
      const language = lang && hljs.getLanguage(lang) ? lang : "plaintext";
      return '<pre><code class="hljs">' + hljs.highlight(text, { language, ignoreIllegals: true }).value + "</code></pre>";
    },
  },
});
export { hljs };
export function render(text) {
  return DOMPurify.sanitize(marked.parse(text, { async: false }));
}
`;
const baselinePlugin = {
  name: "bench-baseline",
  resolveId: (id) => (id === BASELINE_ID ? id : null),
  load: (id) => (id === BASELINE_ID ? baselineSource : null),
};

// Runs in the page (or in Node): renders the text `runs` times after a warm-up and returns the times.
async function timeRenders(md, baseline, text, sources) {
  const prices = "Цены: " + "$5 и $10, ".repeat(4900);
  await md.loadMath();
  const measure = (render, runs = 30) => {
    for (let i = 0; i < 5; i++) render();
    const times = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      render();
      times.push(performance.now() - t0);
    }
    return times;
  };
  // The baseline and the full render in turns, so that both see the same load of the machine.
  const alternate = (a, b, runs = 30) => {
    for (let i = 0; i < 5; i++) (a(), b());
    const times = [[], []];
    for (let i = 0; i < runs; i++) {
      [a, b].forEach((render, k) => {
        const t0 = performance.now();
        render();
        times[k].push(performance.now() - t0);
      });
    }
    return times;
  };
  const [baselineTimes, fullTimes] = alternate(
    () => baseline.render(text),
    () => md.renderMarkdown(text, sources),
  );
  const html = md.renderMarkdown(text, sources);
  return {
    formulas: (html.match(/class="katex"/g) ?? []).length,
    blocks: (html.match(/class="code"/g) ?? []).length,
    htmlKb: html.length / 1024,
    rows: [
      ["baseline: marked + highlight.js + DOMPurify", baselineTimes],
      ["chat mode, highlighted", fullTimes],
      [
        "chat mode, streaming (plain code)",
        measure(() => md.renderMarkdown(text, sources, false, true)),
      ],
      ["file mode", measure(() => md.renderMarkdown(text, [], true))],
      [
        "one 48 KB line of $ prices",
        measure(() => md.renderMarkdown(prices, sources)),
      ],
    ],
  };
}

// Runs in the page: the longest main-thread task from rendering a finished answer that holds one
// 20 KB code block until the block shows highlighted, measured as the longest gap between the turns
// of a message loop that runs meanwhile (the render itself is a task of its own).
async function longestTasks(md, slicesMd, baseline, runs) {
  const line = (i) =>
    `def step_${i}(values):\n    return [v * ${i} for v in values if v]  # шаг ${i}\n`;
  let body = "";
  for (let i = 0; body.length < 20 * 1024; i++) body += line(i);
  const longest = async (renderer, tag, k) => {
    const text = "```" + tag + "\n# прогон " + k + tag + "\n" + body + "```";
    const el = document.createElement("div");
    el.className = "md";
    document.body.append(el);
    const t0 = performance.now();
    el.innerHTML = renderer.renderMarkdown(text);
    void el.offsetHeight;
    const render = performance.now() - t0;
    let worst = render;
    await new Promise((resolve, reject) => {
      const channel = new MessageChannel();
      let last = performance.now();
      const deadline = last + 30000;
      channel.port1.onmessage = () => {
        const now = performance.now();
        worst = Math.max(worst, now - last);
        last = now;
        if (!el.querySelector("[data-hl]") && el.querySelector("code span"))
          resolve();
        else if (now > deadline)
          reject(new Error("the block was never highlighted"));
        else channel.port2.postMessage(0);
      };
      channel.port2.postMessage(0);
    });
    el.remove();
    return [worst, render];
  };
  const times = { tagged: [], worker: [], slices: [], sync: [] };
  const renders = { tagged: [], worker: [], slices: [] };
  for (let k = 0; k < runs; k++) {
    for (const [name, renderer, tag] of [
      ["tagged", md, "python"],
      ["worker", md, ""],
      ["slices", slicesMd, ""],
    ]) {
      const [worst, render] = await longest(renderer, tag, k);
      times[name].push(worst);
      renders[name].push(render);
    }
    const t0 = performance.now();
    baseline.hljs.highlightAuto("# прогон " + k + "\n" + body);
    times.sync.push(performance.now() - t0);
  }
  return { times, renders };
}

function reportTasks({ times, renders }) {
  const median = (list) =>
    [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const max = (list) => Math.max(...list);
  console.log(
    "A finished answer with one 20 KB code block: the longest main-thread task until it shows highlighted",
  );
  const rows = [
    ["tagged with its language (baseline)", times.tagged, "tagged"],
    ["no language, detected in the worker", times.worker, "worker"],
    ["no language, detected in slices (no worker)", times.slices, "slices"],
    ["no language, highlight.js detection in one task", times.sync, "sync"],
  ];
  for (const [label, list, name] of rows) {
    const render = renders[name]
      ? `  (the render and its layout ${median(renders[name]).toFixed(1)} ms)`
      : "";
    console.log(
      `  ${label.padEnd(48)} median ${median(list).toFixed(1)} ms  worst ${max(list).toFixed(1)} ms${render}`,
    );
  }
  const base = median(times.tagged);
  console.log(
    `  ratio to tagged (medians): worker ${(median(times.worker) / base).toFixed(2)}, ` +
      `slices ${(median(times.slices) / base).toFixed(2)}, one task ${(median(times.sync) / base).toFixed(2)}`,
  );
}

function report(where, text, result) {
  console.log(
    `${where}: answer ${(Buffer.byteLength(text) / 1024).toFixed(1)} KB, ${result.blocks} code blocks, ` +
      `${result.formulas} formulas, ${result.htmlKb.toFixed(0)} KB of HTML`,
  );
  for (const [label, times] of result.rows) {
    times.sort((a, b) => a - b);
    const mean = times.reduce((s, t) => s + t, 0) / times.length;
    const median = times[Math.floor(times.length / 2)];
    console.log(
      `  ${label.padEnd(44)} mean ${mean.toFixed(2)} ms  median ${median.toFixed(2)} ms  min ${times[0].toFixed(2)} ms per render`,
    );
  }
  const median = (label) => {
    const times = result.rows.find(([l]) => l === label)[1];
    return times[Math.floor(times.length / 2)];
  };
  const ratio =
    median("chat mode, highlighted") /
    median("baseline: marked + highlight.js + DOMPurify");
  console.log(
    `  ratio (full render / marked + highlight.js + DOMPurify, medians): ${ratio.toFixed(2)}`,
  );
}

const text = answer(48 * 1024);
const chromium = chromiumPath();
const { createServer } = await fromWeb("vite/dist/node/index.js");

if (chromium) {
  const server = await createServer({
    root: web,
    configFile: false,
    logLevel: "error",
    plugins: [baselinePlugin],
    server: {
      host: "127.0.0.1",
      port: await freePort(),
      strictPort: true,
      hmr: false,
      watch: null,
    },
    // Pre-bundled up front, so that the first dynamic import of KaTeX does not restart the optimiser.
    optimizeDeps: {
      noDiscovery: true,
      include: [
        "katex",
        "dompurify",
        "marked",
        "highlight.js/lib/common",
        "react",
      ],
    },
  });
  await server.listen();
  const { chromium: launcher } = await fromWeb("playwright-core/index.mjs");
  const args = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
  const browser = await launcher.launch({ executablePath: chromium, args });
  try {
    const page = await browser.newPage();
    const origin = server.resolvedUrls.local[0].replace(/\/$/, "");
    await page.goto(`${origin}/core/text/markdown.ts`);
    const result = await page.evaluate(
      async ([timer, text, sources, baselineId]) => {
        const md = await import("/core/text/markdown.ts");
        const baseline = await import(baselineId);
        return new Function(`return (${timer})`)()(md, baseline, text, sources);
      },
      [timeRenders.toString(), text, sources, BASELINE_ID],
    );
    report("Chromium", text, result);
    const tasks = await page.evaluate(
      async ([timer, baselineId]) => {
        const md = await import("/core/text/markdown.ts");
        const baseline = await import(baselineId);
        // A second copy of the renderer that finds no worker, so it detects in slices.
        const worker = window.Worker;
        window.Worker = undefined;
        const slicesMd = await import("/core/text/markdown.ts?slices");
        slicesMd.renderMarkdown("```\nx = 1\n```");
        window.Worker = worker;
        return new Function(`return (${timer})`)()(md, slicesMd, baseline, 9);
      },
      [longestTasks.toString(), BASELINE_ID],
    );
    reportTasks(tasks);
  } finally {
    await browser.close();
    await server.close();
  }
} else {
  const { JSDOM } = await fromWeb("jsdom/lib/api.js");
  const { window } = new JSDOM("<!doctype html><html><body></body></html>");
  globalThis.window = window;
  globalThis.document = window.document;
  const server = await createServer({
    root: web,
    configFile: false,
    logLevel: "error",
    appType: "custom",
    plugins: [baselinePlugin],
    server: { middlewareMode: true, hmr: false, watch: null },
    ssr: { noExternal: ["katex"] },
  });
  try {
    const md = await server.ssrLoadModule("/core/text/markdown.ts");
    const baseline = await server.ssrLoadModule(BASELINE_ID);
    report("jsdom", text, await timeRenders(md, baseline, text, sources));
  } finally {
    await server.close();
  }
}
