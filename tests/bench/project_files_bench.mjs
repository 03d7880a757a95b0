#!/usr/bin/env node
// The project files of a chat and the line difference, each against a plain baseline measured in
// the same run: `lineDiff` of two 2,000-line texts (one line in fifty changed) against filling a
// 4,000,000-cell Uint32Array, the size of its table; `projectFiles` over a 300-message site chat
// (150 answers of four files each) against splitting the same texts on "\n". Prints the median
// time of several rounds and the ratio to the baseline.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(join(web, "package.json"))("esbuild");

const out = mkdtempSync(join(tmpdir(), "qelt-bench-"));
await esbuild.build({
  stdin: { contents: 'export * from "./sites/projectFiles";', resolveDir: web, loader: "ts" },
  outfile: join(out, "projectFiles.mjs"),
  bundle: true,
  format: "esm",
  platform: "node",
  target: "node20",
  logLevel: "warning",
});
const { lineDiff, projectFiles } = await import(pathToFileURL(join(out, "projectFiles.mjs")).href);
rmSync(out, { recursive: true, force: true });

const LINES = 2000;
const oldText = Array.from({ length: LINES }, (_, i) => `  <li class="item">Пункт ${i} меню</li>`).join("\n");
const newText = oldText
  .split("\n")
  .map((l, i) => (i % 50 === 7 ? l.replace("Пункт", "Позиция") : l))
  .join("\n");

const page = (turn) =>
  Array.from({ length: 120 }, (_, i) => `<section id="s${i}"><h2>Раздел ${i}</h2><p>Версия ${turn}</p></section>`).join(
    "\n",
  );
const messages = [];
for (let turn = 0; turn < 150; turn++) {
  messages.push({ id: `u${turn}`, role: "user", content: `Правка ${turn}`, attachments: [] });
  const files = [
    ["index.html", page(turn)],
    ["about.html", page(turn % 3)],
    ["style.css", `body{margin:${turn % 5}px}\n`.repeat(80)],
    ["app.js", `console.log(${turn % 2});\n`.repeat(60)],
  ];
  const content =
    `Готово, версия ${turn}.\n\n` + files.map(([p, c]) => "```" + p.split(".")[1] + " " + p + "\n" + c + "\n```").join("\n\n");
  messages.push({ id: `a${turn}`, role: "assistant", status: "done", content });
}

function time(fn) {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ROUNDS = 9;
let sink = 0;

function measure(name, work, baseline, baselineName) {
  work();
  baseline();
  const a = [];
  const b = [];
  for (let i = 0; i < ROUNDS; i++) {
    a.push(time(work));
    b.push(time(baseline));
  }
  const w = median(a);
  const p = median(b);
  console.log(`${name}: ${w.toFixed(2)} ms; ${baselineName}: ${p.toFixed(2)} ms; ratio ${(w / p).toFixed(2)}`);
}

measure(
  `lineDiff ${LINES} x ${LINES} lines`,
  () => {
    const d = lineDiff(oldText, newText);
    if (d.length !== LINES + LINES / 50) throw new Error("unexpected difference");
    sink += d.length;
  },
  () => {
    const cells = new Uint32Array(LINES * LINES);
    for (let i = 0; i < cells.length; i++) cells[i] = i;
    sink += cells[cells.length - 1];
  },
  "filling 4,000,000 Uint32 cells",
);

measure(
  `projectFiles over ${messages.length} messages`,
  () => {
    const { files, history } = projectFiles(messages);
    if (files.size !== 4 || history.get("index.html").length !== 150) throw new Error("unexpected files");
    sink += files.size;
  },
  () => {
    for (const m of messages) sink += m.content.split("\n").length;
  },
  'splitting the texts on "\\n"',
);
if (sink === 0) console.log("");
