// Running Python files on the Pyodide runtime that ships with the program. The runtime's files are
// served from the program's own assets (the app's origin in a browser); the page reads them,
// checks each against its committed SHA-384 hash, and hands the checked bytes to the runner worker
// inside the sandboxed relay frame. The worker loads nothing else: its fetch answers the runtime's
// own requests from those bytes, so nothing reaches the network while the runtime loads.
import { foreignFetch } from "../core/service/api";
import runtime from "./pythonRuntime.json";
import { SandboxedWorker, type WorkerMessage } from "./runners";

/** The runtime files by name, each with its hash as "sha384-" + Base64. */
export const PYTHON_FILES: Readonly<Record<string, string>> = runtime.files;

export const PY_LOADING_TEXT = "Загружаем Python… около 10 МБ, только при первом запуске";

/** Where the page reads a runtime file: the program's own assets, or the app's origin. */
export const runtimeFileUrl = (name: string) => new URL("/pyodide/" + name, location.href).href;

/** A file's SHA-384 digest in the form of the committed hashes. */
export async function sha384(bytes: ArrayBuffer): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-384", bytes));
  let text = "";
  for (const b of digest) text += String.fromCharCode(b);
  return "sha384-" + btoa(text);
}

export type RuntimeBytes = Record<string, ArrayBuffer>;

/**
 * Reads every runtime file and checks its hash. Fails with the first file that cannot be read or
 * does not match, so that a damaged runtime never reaches the worker.
 */
export async function loadPythonRuntime(
  read: (url: string) => Promise<Response> = (url) => foreignFetch(url),
  files: Readonly<Record<string, string>> = PYTHON_FILES,
): Promise<RuntimeBytes> {
  const entries = await Promise.all(
    Object.entries(files).map(async ([name, hash]): Promise<[string, ArrayBuffer]> => {
      let reply: Response;
      try {
        reply = await read(runtimeFileUrl(name));
      } catch {
        throw new Error(`Не удалось прочитать файл Python ${name}`);
      }
      if (!reply.ok) throw new Error(`Не удалось прочитать файл Python ${name} (${reply.status})`);
      const bytes = await reply.arrayBuffer();
      if ((await sha384(bytes)) !== hash) {
        throw new Error(
          `Файл Python ${name} повреждён или подменён: проверка не пройдена, программа не запущена`,
        );
      }
      return [name, bytes];
    }),
  );
  return Object.fromEntries(entries);
}

/** The files a Python run is given: the project's .py, .txt, .csv and .json files with their texts. */
export function pythonRunFiles(files: ReadonlyMap<string, { content: string }>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [path, file] of files) if (/\.(py|txt|csv|json)$/i.test(path)) out[path] = file.content;
  return out;
}

/**
 * The Python worker. The first message carries the checked runtime bytes; every message carries
 * {files, main}. Files go under /home/pyodide, the working folder is the main file's folder, and
 * modules of the project imported by an earlier run are forgotten, so that a run sees the current
 * texts. Output goes out as "out" and "err" lines; every run ends with "done".
 */
export const PY_RUNNER = `
const BASE = "https://runtime.invalid/pyodide/";
const HOME = "/home/pyodide";
const TYPES = { wasm: "application/wasm", json: "application/json", zip: "application/zip", js: "text/javascript" };
let bytes = null;
let loading = null;
let queue = Promise.resolve();
const send = (k, s) => postMessage({ k, s });
const ownFetch = self.fetch.bind(self);
self.fetch = (input, init) => {
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  if (!url.startsWith(BASE)) return ownFetch(input, init);
  const name = url.slice(BASE.length);
  const body = bytes && bytes[name];
  if (!body) return Promise.reject(new TypeError("Файла " + name + " нет в Python программы"));
  const type = TYPES[name.slice(name.lastIndexOf(".") + 1)] || "application/octet-stream";
  return Promise.resolve(new Response(body, { headers: { "Content-Type": type } }));
};
const script = (name) => {
  const url = URL.createObjectURL(new Blob([bytes[name]], { type: "text/javascript" }));
  try { importScripts(url); } finally { URL.revokeObjectURL(url); }
};
async function load() {
  if (typeof WebAssembly !== "object") throw new Error("Этот движок страниц не выполняет WebAssembly: Python здесь не запустить");
  // The loader only logs a module that fails to start and then waits for ever: the failure ends the load here.
  let failed;
  const broken = new Promise((_, no) => (failed = no));
  for (const key of ["instantiate", "instantiateStreaming"]) {
    const own = WebAssembly[key];
    if (typeof own === "function") WebAssembly[key] = (...a) => own.apply(WebAssembly, a).catch((e) => { failed(e); throw e; });
  }
  script("pyodide.js");
  script("pyodide.asm.js");
  const py = await Promise.race([self.loadPyodide({ indexURL: BASE, packages: [] }), broken]);
  py.setStdout({ batched: (s) => send("out", s) });
  py.setStderr({ batched: (s) => send("err", s) });
  py.runPython(\`
import sys
def _qelt_prepare(folder, last=[]):
    for name, module in list(sys.modules.items()):
        if (getattr(module, "__file__", None) or "").startswith("/home/pyodide/"):
            del sys.modules[name]
    for old in last:
        if old in sys.path:
            sys.path.remove(old)
    last[:] = [folder]
    sys.path.insert(0, folder)
\`);
  return py;
}
const problem = (err) => {
  if (err && err.type === "ModuleNotFoundError") {
    const m = /No module named '([^']+)'|The module '([^']+)'/.exec(String(err.message));
    const name = m ? m[1] || m[2] : "";
    return "Модуля " + name + " нет: в Python программы есть только стандартная библиотека и файлы проекта";
  }
  return ownFrames(String((err && err.message) || err));
};
// A traceback without the frames of the runtime's own code that ran the program.
const ownFrames = (text) => {
  const out = [];
  let skip = false;
  for (const line of text.split("\\n")) {
    if (line.startsWith('  File "')) skip = line.includes("/_pyodide/");
    else if (!line.startsWith("    ")) skip = false;
    if (!skip) out.push(line);
  }
  return out.join("\\n").trimEnd();
};
async function run(d) {
  if (d.runtime) bytes = d.runtime;
  if (!loading) loading = load();
  let py;
  try {
    py = await loading;
  } catch (err) {
    loading = null;
    throw err;
  }
  bytes = null;
  const files = d.files || {};
  for (const path of Object.keys(files)) {
    const full = HOME + "/" + path;
    py.FS.mkdirTree(full.slice(0, full.lastIndexOf("/")));
    py.FS.writeFile(full, files[path]);
  }
  const cut = d.main.lastIndexOf("/");
  const folder = cut < 0 ? HOME : HOME + "/" + d.main.slice(0, cut);
  py.FS.chdir(folder);
  py.globals.get("_qelt_prepare")(folder);
  const scope = py.toPy({ __name__: "__main__", __file__: HOME + "/" + d.main });
  try {
    await py.runPythonAsync(String(files[d.main] || ""), { globals: scope, filename: HOME + "/" + d.main });
  } finally {
    scope.destroy();
    py.runPython("import sys\\nsys.stdout.flush()\\nsys.stderr.flush()");
  }
}
self.onmessage = (e) => {
  const d = e.data || {};
  if (typeof d.main !== "string") return;
  queue = queue.then(() => run(d)).catch((err) => send("err", problem(err))).then(() => postMessage({ k: "done" }));
};
`;

/**
 * One Python worker, kept between runs. The first run reads and checks the runtime; a run whose
 * runtime failed ends with its "err" line and "done", and the next run reads the runtime again.
 * `stop` ends the worker and everything it still had to do.
 */
export class PythonWorker {
  private worker: SandboxedWorker | null = null;
  private starting: Promise<void> | null = null;
  private stopped = false;

  constructor(
    private readonly onLine: (m: WorkerMessage) => void,
    private readonly readRuntime: () => Promise<RuntimeBytes> = () => loadPythonRuntime(),
  ) {}

  /** Whether the runtime went to a worker already (the next run does not read it again). */
  get started(): boolean {
    return this.worker !== null || this.starting !== null;
  }

  run(files: Record<string, string>, main: string): void {
    if (this.stopped) return;
    if (this.worker) return this.worker.send({ files, main });
    if (this.starting) return void this.starting.then(() => this.run(files, main));
    this.starting = this.start({ files, main }).finally(() => (this.starting = null));
  }

  private async start(input: { files: Record<string, string>; main: string }): Promise<void> {
    let bytes: RuntimeBytes;
    try {
      bytes = await this.readRuntime();
    } catch (err) {
      if (this.stopped) return;
      this.onLine({ k: "err", s: err instanceof Error ? err.message : String(err) });
      this.onLine({ k: "done" });
      return;
    }
    if (this.stopped) return;
    const onLine = (m: WorkerMessage) => {
      if (!this.stopped) this.onLine(m);
    };
    this.worker = new SandboxedWorker(PY_RUNNER, { runtime: bytes, ...input }, onLine, Object.values(bytes));
  }

  stop(): void {
    this.stopped = true;
    this.worker?.stop();
    this.worker = null;
  }
}
