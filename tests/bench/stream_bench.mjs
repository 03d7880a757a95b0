#!/usr/bin/env node
// Events per second through the stream framing (streaming UTF-8 decoding, line splitting, JSON)
// and a chat turn as the screens run it (ChatTurn: its batching, and the message reducer applied
// once per batch, one batch per piece read, where the page makes one per 50 ms), for a 5 MB chat stream of small `text` events read in 16 KiB pieces,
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
    contents:
      'export * from "./core/service/stream"; export * from "./core/state/messageReducer"; export { ChatTurn } from "./core/service/turn";',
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
const { LineFramer, ChatTurn, applyStreamEvent } = await import(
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

// The turn's batch timers: a batch waits until the piece it belongs to has been read.
const pending = new Set();
const batchTimers = {
  set: (fn) => {
    const h = { fn };
    pending.add(h);
    return h;
  },
  clear: (h) => pending.delete(h),
};
const runPending = () => {
  for (const h of [...pending]) {
    pending.delete(h);
    h.fn();
  }
};

async function framedAndReduced() {
  let list = [];
  let n = 0;
  const turn = new ChatTurn(
    {
      update: (change) => (list = change(list)),
      reduce: (l, ev, questionId) => applyStreamEvent(l, ev, questionId),
    },
    {
      batchTimers,
      timers: { set: () => null, clear: () => {} },
      now: () => 0,
      after: () => {},
      send: async (_path, _body, onEvent) => {
        const framer = new LineFramer((ev) => {
          n++;
          onEvent(ev);
        });
        for (const p of pieces) {
          framer.push(p);
          runPending();
        }
        framer.end();
      },
    },
  );
  // The stream has no end of its own: the answer is left as it stands.
  await turn.run({ body: {}, question: null, questionId: "q1", unfinished: "keep" });
  runPending();
  if (n !== events || list.length !== 1 || list[0].content.length === 0)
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

async function rate(fn) {
  const t0 = process.hrtime.bigint();
  const n = await fn();
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  return n / s;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ROUNDS = 7;
await rate(framedAndReduced); // warm-up
await rate(plainLoop);
const framed = [];
const plain = [];
const only = [];
for (let i = 0; i < ROUNDS; i++) {
  framed.push(await rate(framedAndReduced));
  plain.push(await rate(plainLoop));
  only.push(await rate(framingOnly));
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
