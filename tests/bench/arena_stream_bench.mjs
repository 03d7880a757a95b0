// Two arena answers of 5,000 text events each, interleaved in one chat stream, from the bytes to
// the two rendered answer columns as the arena screen runs a round: its session (ArenaSession) asks
// through the chat turn (ChatTurn: batching, the arena reducer, the round's store), the stream is
// framed by LineFramer, and both columns are rendered with Markdown after every 16 KiB piece read,
// the batch of that piece applied first, as the page renders at most once per piece. Against a bare
// loop over the same bytes in the same page: decode, split on "\n", JSON.parse each line. Median of
// several runs, best of three alternated rounds, and their ratio. Runs in Chromium with the
// TypeScript sources served by Vite and the program's style sheets loaded.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const EVENTS = 5000;
const RUNS = 5;

async function measure([count, runs]) {
  const {
    createElement,
    createRoot,
    flushSync,
    LineFramer,
    ArenaSession,
    arenaAnswers,
    AnswerColumn,
  } = await import("/bench-entry.js");
  const lines = [
    JSON.stringify({ e: "chat", questionId: "q1" }),
    JSON.stringify({ e: "start", id: "b", model: "glm-5.3" }),
    JSON.stringify({ e: "start", id: "a", model: "gpt-6.1" }),
  ];
  for (let i = 0; i < count; i++) {
    for (const id of ["a", "b"]) {
      const t =
        i % 40 === 39
          ? "\n\n"
          : i % 7 === 0
            ? `**шаг ${i}** `
            : `слово${i % 13} `;
      lines.push(JSON.stringify({ e: "text", id, t }));
    }
  }
  lines.push(
    JSON.stringify({ e: "done", id: "a" }),
    JSON.stringify({ e: "done", id: "b" }),
  );
  const bytes = new TextEncoder().encode(lines.join("\n") + "\n");
  const PIECE = 16 * 1024;
  const pieces = [];
  for (let i = 0; i < bytes.length; i += PIECE)
    pieces.push(bytes.subarray(i, i + PIECE));

  const columns = (answers) =>
    createElement(
      "div",
      { className: "ar-columns" },
      [0, 1].map((i) =>
        createElement(AnswerColumn, {
          key: i,
          letter: i ? "B" : "A",
          answer: answers[i] ?? null,
          revealed: false,
          chosen: false,
        }),
      ),
    );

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

  const streamed = async () => {
    const host = document.createElement("div");
    host.style.cssText = "width:1080px";
    document.body.append(host);
    const root = createRoot(host);
    let session;
    const render = () =>
      flushSync(() => root.render(columns(arenaAnswers(session.state.get().answers))));
    session = new ArenaSession({
      batchTimers,
      after: () => {},
      send: async (_path, _body, onEvent) => {
        const framer = new LineFramer(onEvent);
        for (const p of pieces) {
          framer.push(p);
          runPending();
          render();
        }
        framer.end();
      },
    });
    const t0 = performance.now();
    await session.ask("Вопрос", ["gpt-6.1", "glm-5.3"]);
    runPending();
    render();
    void host.offsetHeight;
    const t = performance.now() - t0;
    const answers = session.state.get().answers;
    if (
      host.querySelectorAll(".md").length !== 2 ||
      answers.length !== 2 ||
      answers[0].content.length < count
    )
      throw new Error("lost text");
    session.dispose();
    root.unmount();
    host.remove();
    return t;
  };
  const bare = () => {
    const t0 = performance.now();
    let n = 0;
    for (const line of new TextDecoder().decode(bytes).split("\n")) {
      if (!line) continue;
      JSON.parse(line);
      n++;
    }
    const t = performance.now() - t0;
    if (n !== lines.length) throw new Error("bare loop lost lines");
    return t;
  };
  const median = async (fn) => {
    const times = [];
    for (let i = 0; i < runs + 1; i++) {
      const t = await fn();
      if (i > 0) times.push(t);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  const s = [];
  const b = [];
  for (let round = 0; round < 3; round++) {
    s.push(await median(streamed));
    b.push(await median(bare));
  }
  return {
    streamed: Math.min(...s),
    bare: Math.min(...b),
    bytes: bytes.length,
  };
}

const r = await runInPage({
  web,
  measure,
  args: [EVENTS, RUNS],
  include: ["highlight.js/lib/common", "dompurify", "marked"],
  entry: [
    'import "/core/ui/tokens.css";',
    'import "/work/kit/work.css";',
    'export { createElement } from "react";',
    'export { createRoot } from "react-dom/client";',
    'export { flushSync } from "react-dom";',
    'export { LineFramer } from "/core/service/stream.ts";',
    'export { arenaAnswers } from "/work/arena/arena.ts";',
    'export { ArenaSession } from "/work/arena/session.ts";',
    'export { AnswerColumn } from "/work/arena/ArenaView.tsx";',
  ],
});
if (!r) {
  console.log("arena_stream_bench: skipped, no chromium on PATH");
} else {
  console.log(
    `arena, two answers of ${EVENTS} text events each (${(r.bytes / 1024).toFixed(0)} KiB)`,
  );
  console.log(
    `  stream to rendered columns   ${r.streamed.toFixed(2)} ms (best of 3 rounds, each the median of ${RUNS} runs)`,
  );
  console.log(`  bare split-and-parse loop    ${r.bare.toFixed(2)} ms`);
  console.log(
    `  ratio columns / bare         ${(r.streamed / r.bare).toFixed(1)}`,
  );
}
