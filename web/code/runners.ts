// Running the active file inside the page: JavaScript and Python in workers, HTML in a sandboxed
// frame with its console bridged to the output. The worker is started inside a hidden frame whose sandbox
// gives it an opaque origin, so the code sees neither the program's storage, its cookies nor its
// bridge; the frame only relays the worker's messages, and the page takes messages only from its
// own frames.
import { inlineSiteAssets, type SiteFileMap } from "../sites";
import { fileNameOf } from "./labels";

export type RunKind = "js" | "html" | "py";

export interface RunLine {
  k: "out" | "err" | "sys";
  s: string;
}

export const JS_LIMIT_MS = 15_000;
export const JS_LIMIT_TEXT = "Остановлено: скрипт работал дольше 15 секунд";
export const NOT_RUNNABLE_TEXT = "Запускать можно .js, .html и .py";

/** What a path runs as, or null. */
export function runKindOf(path: string): RunKind | null {
  const lower = path.toLowerCase();
  if (/\.(js|mjs|cjs)$/.test(lower)) return "js";
  if (/\.html?$/.test(lower)) return "html";
  if (lower.endsWith(".py")) return "py";
  return null;
}

/** Whether a script uses the page (the document, the window, its storage, frames or alerts). */
export const usesPage = (text: string) =>
  /\b(document|window|localStorage|requestAnimationFrame|alert)\b/.test(text);

/** The HTML file that loads a script by its file name, else an index page, else null. */
export function pageOfScript(
  script: string,
  paths: ReadonlyArray<string>,
  textOf: (p: string) => string,
): string | null {
  const name = fileNameOf(script);
  const html = paths.filter((p) => runKindOf(p) === "html");
  const loads = html.find((p) =>
    [...textOf(p).matchAll(/\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)].some((m) => {
      const value = m[1] ?? m[2];
      return value === name || value.endsWith("/" + name);
    }),
  );
  return loads ?? html.find((p) => /(^|\/)index\.html?$/i.test(p)) ?? null;
}

/** Posts the page's console calls and errors to the parent, beside what they do already. */
export const CONSOLE_BRIDGE = `<script>(function () {
  var fmt = function (v) {
    if (typeof v === "string") return v;
    try { var j = JSON.stringify(v); return j === undefined ? String(v) : j; } catch (e) { return String(v); }
  };
  var post = function (k, s) { try { parent.postMessage({ __qelt: 1, k: k, s: s }, "*"); } catch (e) {} };
  [["log", "out"], ["info", "out"], ["debug", "out"], ["warn", "err"], ["error", "err"]].forEach(function (p) {
    var own = console[p[0]];
    console[p[0]] = function () {
      try { own.apply(console, arguments); } catch (e) {}
      post(p[1], Array.prototype.map.call(arguments, fmt).join(" "));
    };
  });
  addEventListener("error", function (e) {
    post("err", (e.message || "Ошибка") + " (" + (e.lineno || "?") + ")");
  });
})();</script>`;

/** The document of an HTML run: the project's styles and scripts inlined, the console bridge first in the head. */
export function htmlRunDocument(page: string, files: SiteFileMap): string {
  const html = inlineSiteAssets(files.get(page)?.content ?? "", files, page);
  const head = /<head[^>]*>/i.exec(html);
  if (!head) return CONSOLE_BRIDGE + html;
  const at = head.index + head[0].length;
  return html.slice(0, at) + CONSOLE_BRIDGE + html.slice(at);
}

/** The worker that runs a script: console output and errors become messages, then "done". */
export const JS_RUNNER = `
const fmt = (v) => {
  if (typeof v === "string") return v;
  try { const j = JSON.stringify(v, null, 2); return j === undefined ? String(v) : j; } catch { return String(v); }
};
const send = (k) => (...a) => postMessage({ k, s: a.map(fmt).join(" ") });
console.log = console.info = console.debug = send("out");
console.warn = console.error = send("err");
self.addEventListener("unhandledrejection", (e) => {
  e.preventDefault();
  postMessage({ k: "err", s: "Необработанная ошибка: " + String(e.reason) });
});
self.onmessage = async (e) => {
  self.onmessage = null;
  try {
    const result = (0, eval)(String(e.data));
    if (result && typeof result.then === "function") await result;
  } catch (err) {
    postMessage({ k: "err", s: (err && err.stack) || String(err) });
  }
  postMessage({ k: "done" });
};
`;

/**
 * The hidden frame's document: it makes the worker from the text it is given and hands it the
 * input, gives later inputs to the same worker, relays its messages, and stops it when told. The
 * buffers named in `transfer` move on to the worker instead of being copied. It answers only its
 * parent.
 */
export const RELAY_DOC = `<!DOCTYPE html><meta charset="utf-8"><script>
let worker = null;
const up = (m) => parent.postMessage(m, "*");
addEventListener("message", (e) => {
  if (e.source !== parent) return;
  const d = e.data || {};
  if (d.stop) {
    if (worker) worker.terminate();
    worker = null;
    return;
  }
  const transfer = Array.isArray(d.transfer) ? d.transfer : [];
  if (typeof d.source !== "string") {
    if (worker && "input" in d) worker.postMessage(d.input, transfer);
    return;
  }
  if (worker) worker.terminate();
  const url = URL.createObjectURL(new Blob([d.source], { type: "text/javascript" }));
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  try {
    worker = new Worker(url);
  } catch (err) {
    up({ k: "err", s: String(err) });
    up({ k: "done" });
    return;
  }
  worker.onmessage = (m) => up(m.data);
  worker.onerror = (ev) => {
    ev.preventDefault();
    up({ k: "err", s: ev.message || "Ошибка в скрипте" });
    up({ k: "done" });
  };
  worker.postMessage(d.input, transfer);
});
up({ ready: 1 });
</script>`;

export type WorkerMessage = { k: "out" | "err" | "sys"; s: string } | { k: "done" };

/** A worker message as the page accepts it, or null. */
export function workerMessage(data: unknown): WorkerMessage | null {
  if (!data || typeof data !== "object") return null;
  const d = data as { k?: unknown; s?: unknown };
  if (d.k === "done") return { k: "done" };
  if ((d.k === "out" || d.k === "err" || d.k === "sys") && typeof d.s === "string") return { k: d.k, s: d.s };
  return null;
}

/** A line the HTML preview posted, or null when the message is not the bridge's. */
export function bridgeLine(data: unknown): RunLine | null {
  if (!data || typeof data !== "object") return null;
  const d = data as { __qelt?: unknown; k?: unknown; s?: unknown };
  if (!d.__qelt) return null;
  return { k: d.k === "err" ? "err" : "out", s: typeof d.s === "string" ? d.s : String(d.s) };
}

/**
 * A worker in its own hidden sandboxed frame. Messages are taken only from that frame's window;
 * `send` gives the same worker a further input; `stop` ends the worker and removes the frame.
 * What is sent before the frame is ready waits for it, in order.
 */
export class SandboxedWorker {
  private frame: HTMLIFrameElement;
  private stopped = false;
  private pending: Array<{ message: object; transfer: Transferable[] }> | null = [];
  private readonly onMessage: (e: MessageEvent) => void;

  constructor(
    source: string,
    input: unknown,
    onLine: (m: WorkerMessage) => void,
    transfer: Transferable[] = [],
  ) {
    this.frame = document.createElement("iframe");
    this.frame.setAttribute("sandbox", "allow-scripts");
    this.frame.setAttribute("aria-hidden", "true");
    this.frame.tabIndex = -1;
    this.frame.className = "ide-run-relay";
    this.frame.srcdoc = RELAY_DOC;
    this.post({ source, input }, transfer);
    this.onMessage = (e: MessageEvent) => {
      if (this.stopped || e.source !== this.frame.contentWindow) return;
      if (e.data && typeof e.data === "object" && (e.data as { ready?: unknown }).ready) {
        const waiting = this.pending ?? [];
        this.pending = null;
        for (const { message, transfer } of waiting) this.post(message, transfer);
        return;
      }
      const m = workerMessage(e.data);
      if (m) onLine(m);
    };
    window.addEventListener("message", this.onMessage);
    document.body.appendChild(this.frame);
  }

  /** A further input for the same worker. */
  send(input: unknown, transfer: Transferable[] = []): void {
    this.post({ input }, transfer);
  }

  private post(message: object, transfer: Transferable[]): void {
    if (this.stopped) return;
    if (this.pending) {
      this.pending.push({ message, transfer });
      return;
    }
    this.frame.contentWindow?.postMessage({ ...message, transfer }, "*", transfer);
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.pending = null;
    window.removeEventListener("message", this.onMessage);
    try {
      this.frame.contentWindow?.postMessage({ stop: 1 }, "*");
    } catch {
      // a frame that is going away takes its worker with it
    }
    this.frame.remove();
  }
}
