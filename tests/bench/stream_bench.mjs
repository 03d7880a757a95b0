#!/usr/bin/env node
// Events per second through the stream framing (streaming UTF-8 decoding, line splitting, JSON)
// and the message reducer (StreamedMessages, one update of the list per piece read, where the page
// makes one per frame), for a 5 MB chat stream of small `text` events read in 16 KiB pieces,
// against a plain loop over the same bytes in the same run: decode everything, split on "\n",
// JSON.parse each line. Prints both rates and their ratio (median of several rounds), and the
// framing alone, to show how the time divides between framing and reducer.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(join(web, "package.json"))("esbuild");

// The framing and the message reducer of web/core as a Node module.
const out = mkdtempSync(join(tmpdir(), "qelt-bench-"));
await esbuild.build({
  stdin: {
    contents: 'export * from "./core/service/stream"; export * from "./core/state/messageReducer";',
    resolveDir: web,
    loader: "ts",
  },
  outfile: join(out, "stream.mjs"),
  bundle: true,
  format: "esm",
  platform: "node",
  target: "node20",
  jsx: "automatic",
  logLevel: "warning",
  nodePaths: [join(web, "node_modules")],
});
const { LineFramer, StreamedMessages } = await import(
  pathToFileURL(join(out, "stream.mjs")).href
);
rmSync(out, { recursive: true, force: true });

// The stream: a start, then `text` events with short Russian pieces, to 5 MB.
const TARGET = 5 * 1024 * 1024;
const lines = ['{"e":"start","id":"a1","model":"echo"}\n'];
let size = lines[0].length;
for (let i = 0; size < TARGET; i++) {
  const line =
    JSON.stringify({ e: "text", id: "a1", t: `кусок ${i % 1000} ответа ` }) +
    "\n";
  lines.push(line);
  size += Buffer.byteLength(line);
}
const bytes = new TextEncoder().encode(lines.join(""));
const PIECE = 16 * 1024;
const pieces = [];
for (let i = 0; i < bytes.length; i += PIECE)
  pieces.push(bytes.subarray(i, i + PIECE));
const events = lines.length;

const effects = {
  now: () => 0,
  trackPending: () => {},
  setChatTitle: () => {},
};

function framedAndReduced() {
  let list = [];
  let n = 0;
  const messages = new StreamedMessages(
    list,
    (next) => (list = next),
    "q1",
    effects,
    () => {},
  );
  const framer = new LineFramer((ev) => {
    n++;
    messages.push(ev);
  });
  for (const p of pieces) {
    framer.push(p);
    messages.flush();
  }
  framer.end();
  messages.flush();
  if (n !== events || list[0].content.length === 0)
    throw new Error("framing lost events");
  return n;
}

function framingOnly() {
  let n = 0;
  const framer = new LineFramer(() => n++);
  for (const p of pieces) framer.push(p);
  framer.end();
  return n;
}

function plainLoop() {
  const text = new TextDecoder().decode(bytes);
  let n = 0;
  for (const line of text.split("\n")) {
    if (!line) continue;
    JSON.parse(line);
    n++;
  }
  if (n !== events) throw new Error("plain loop lost events");
  return n;
}

function rate(fn) {
  const t0 = process.hrtime.bigint();
  const n = fn();
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  return n / s;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ROUNDS = 7;
rate(framedAndReduced); // warm-up
rate(plainLoop);
const framed = [];
const plain = [];
const only = [];
for (let i = 0; i < ROUNDS; i++) {
  framed.push(rate(framedAndReduced));
  plain.push(rate(plainLoop));
  only.push(rate(framingOnly));
}
const f = median(framed);
const p = median(plain);
const o = median(only);
const fmt = (x) => Math.round(x).toLocaleString("en-US");
console.log(
  `stream: ${(bytes.length / 1048576).toFixed(2)} MiB, ${fmt(events)} events, ${PIECE / 1024} KiB pieces`,
);
console.log(
  `framing + reducer: ${fmt(f)} events/s (${((bytes.length / 1048576) * (f / events)).toFixed(1)} MiB/s)`,
);
console.log(
  `split + JSON.parse: ${fmt(p)} events/s (${((bytes.length / 1048576) * (p / events)).toFixed(1)} MiB/s)`,
);
console.log(
  `framing alone: ${fmt(o)} events/s (ratio to the plain loop ${(o / p).toFixed(2)})`,
);
console.log(`ratio (framing + reducer / plain loop): ${(f / p).toFixed(2)}`);
