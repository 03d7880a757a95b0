#!/usr/bin/env node
// Events per second of one chat turn as the chat screen runs it: a 10,000-event reply read by
// streamChat (the service client's streaming request, UTF-8 decoding, line framing, JSON), batched
// and applied by the chat session through the message reducer into the state the screen renders
// from (its store, which React reads with useSyncExternalStore). The baseline is a bare loop over
// the same bytes in the same run: decode, split on "\n", JSON.parse each line, so both sides decode
// and parse every byte once. A turn is timed until sendChat resolves: the answer is complete in the
// store and the screen is no longer busy. What the session does after a turn (the cache write and
// the refresh of the user and the chat list) runs in a task of its own and is let finish, untimed,
// before the next measurement, so that neither side pays for it. Rounds alternate which side runs
// first; the figure is the median of the per-round ratios. The goal is a ratio of at least 0.8.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(join(web, "package.json"))("esbuild");

// The page globals the client touches, for Node.
globalThis.window = new EventTarget();
const storage = new Map();
globalThis.localStorage = {
  getItem: (k) => (storage.has(k) ? storage.get(k) : null),
  setItem: (k, v) => storage.set(k, String(v)),
  removeItem: (k) => storage.delete(k),
  clear: () => storage.clear(),
  key: () => null,
  length: 0,
};

const out = mkdtempSync(join(tmpdir(), "qelt-bench-"));
await esbuild.build({
  stdin: {
    contents:
      'export { ChatSession } from "./chat/session"; export { configureClient, setToken } from "./core/service/api";',
    resolveDir: web,
    loader: "ts",
  },
  outfile: join(out, "chat.mjs"),
  bundle: true,
  format: "esm",
  platform: "node",
  target: "node20",
  jsx: "automatic",
  logLevel: "warning",
  nodePaths: [join(web, "node_modules")],
});
const { ChatSession, configureClient, setToken } = await import(pathToFileURL(join(out, "chat.mjs")).href);
rmSync(out, { recursive: true, force: true });

// The reply: chat, start, 9,997 text events of short Russian pieces and done (10,000 events).
const EVENTS = 10_000;
const lines = [
  JSON.stringify({ e: "chat", chatId: "c1", questionId: "m1", isNew: true, attachments: [] }),
  JSON.stringify({ e: "start", id: "a1", model: "echo" }),
];
let expected = "";
for (let i = 0; lines.length < EVENTS - 1; i++) {
  const t = `кусок ${i % 1000} ответа `;
  expected += t;
  lines.push(JSON.stringify({ e: "text", id: "a1", t }));
}
lines.push(JSON.stringify({ e: "done", id: "a1" }));
const bytes = new TextEncoder().encode(lines.join("\n") + "\n");
const PIECE = 16 * 1024;

function replyStream() {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) return controller.close();
      controller.enqueue(bytes.subarray(at, at + PIECE));
      at += PIECE;
    },
  });
}

const notFound = () =>
  new Response(JSON.stringify({ error: "Не найдено" }), {
    status: 404,
    headers: { "Content-Type": "application/json" },
  });
configureClient({
  transport: async (url) =>
    new URL(url, "https://app.localhost").pathname === "/api/chat"
      ? new Response(replyStream(), { status: 200, headers: { "Content-Type": "application/x-ndjson" } })
      : notFound(),
});
await setToken("bench");

async function turn() {
  const session = new ChatSession({ hasFocus: () => true });
  let renders = 0;
  session.state.subscribe(() => renders++);
  const t0 = performance.now();
  await session.sendChat({ text: "Вопрос", models: ["auto"], attachments: [] });
  const ms = performance.now() - t0;
  const answer = session.state.get().messages.find((m) => m.id === "a1");
  if (!answer || answer.content !== expected || answer.status !== "done") throw new Error("the turn lost events");
  session.dispose();
  return { ms, renders };
}

function plainLoop() {
  const t0 = performance.now();
  let n = 0;
  const text = new TextDecoder().decode(bytes);
  for (const line of text.split("\n")) {
    if (!line) continue;
    JSON.parse(line);
    n++;
  }
  if (n !== EVENTS) throw new Error("baseline miscounted");
  return performance.now() - t0;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Lets the session's work after a turn finish, and the timers and I/O callbacks it left, untimed.
const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

const WARMUP = 10;
const ROUNDS = 31;
const turns = [];
const plains = [];
const ratios = [];
let renders = 0;
for (let i = 0; i < WARMUP + ROUNDS; i++) {
  let r;
  let p;
  await settle();
  if (i % 2 === 0) {
    r = await turn();
    await settle();
    p = plainLoop();
  } else {
    p = plainLoop();
    await settle();
    r = await turn();
  }
  if (i < WARMUP) continue;
  turns.push(r.ms);
  plains.push(p);
  ratios.push(p / r.ms);
  renders = r.renders;
}
const rate = (ms) => Math.round(EVENTS / (ms / 1000));
const t = median(turns);
const p = median(plains);
console.log(`stream: ${EVENTS} events, ${(bytes.length / 1024).toFixed(0)} KiB, pieces of ${PIECE / 1024} KiB; both sides decode and JSON.parse the same bytes`);
console.log(`streamChat + batching + reducer into the screen's state: ${rate(t)} events/s (${t.toFixed(1)} ms, ${renders} state changes)`);
console.log(`plain decode + split + JSON.parse:                      ${rate(p)} events/s (${p.toFixed(1)} ms)`);
console.log(`ratio (chat turn / plain loop, median of ${ROUNDS} paired rounds after ${WARMUP} warm-up rounds): ${median(ratios).toFixed(2)} (goal >= 0.8)`);
