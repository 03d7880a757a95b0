// The Python runtime's check and the way a Python run reaches its worker: the committed hashes are
// those of the pinned package, a file that differs by one byte or cannot be read stops the load
// with its own line, and the worker's relay frame gets the checked bytes once, later runs without
// them, and nothing after a stop.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import pkg from "../package.json";
import runtime from "./pythonRuntime.json";
import { loadPythonRuntime, PythonWorker, pythonRunFiles, sha384, type RuntimeBytes } from "./python";
import type { WorkerMessage } from "./runners";
import { sleep } from "../core/service/clock";

const bytesOf = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;
const hashOf = (text: string) => "sha384-" + createHash("sha384").update(text).digest("base64");

describe("the runtime's files", () => {
  it("are the pinned package's, hash for hash", () => {
    expect(pkg.dependencies.pyodide).toBe(runtime.version);
    expect(runtime.version).toBe("0.27.2");
    for (const [name, hash] of Object.entries(runtime.files)) {
      const file = readFileSync(resolve(__dirname, "../node_modules/pyodide", name));
      expect("sha384-" + createHash("sha384").update(file).digest("base64"), name).toBe(hash);
    }
  });

  it("are hashed by the page as the build hashes them", async () => {
    expect(await sha384(bytesOf("print('да')"))).toBe(hashOf("print('да')"));
  });
});

describe("reading the runtime", () => {
  const FILES = { "loader.js": hashOf("loader"), "core.wasm": hashOf("core") };
  const served = (texts: Record<string, string | number>) => {
    const asked: string[] = [];
    const read = async (url: string) => {
      asked.push(url);
      const body = texts[url.slice(url.lastIndexOf("/") + 1)];
      if (body === undefined) throw new TypeError("Failed to fetch");
      // A reply as the page's fetch gives it (jsdom's bytes, which its digest takes).
      const status = typeof body === "number" ? body : 200;
      return { ok: status === 200, status, arrayBuffer: async () => bytesOf(String(body)) } as Response;
    };
    return { read, asked };
  };

  it("gives every file's checked bytes, read from the page's own origin", async () => {
    const { read, asked } = served({ "loader.js": "loader", "core.wasm": "core" });
    const got = await loadPythonRuntime(read, FILES);
    expect(Object.keys(got).sort()).toEqual(["core.wasm", "loader.js"]);
    expect(new TextDecoder().decode(got["core.wasm"])).toBe("core");
    expect(asked.sort()).toEqual([
      location.origin + "/pyodide/core.wasm",
      location.origin + "/pyodide/loader.js",
    ]);
  });

  it.each([
    [{ "loader.js": "loader", "core.wasm": "corf" }, "Файл Python core.wasm повреждён или подменён"],
    [{ "loader.js": "loader", "core.wasm": 404 }, "Не удалось прочитать файл Python core.wasm (404)"],
    [{ "loader.js": "loader" }, "Не удалось прочитать файл Python core.wasm"],
  ])("stops at a file that is changed or missing: %j", async (texts, text) => {
    await expect(loadPythonRuntime(served(texts).read, FILES)).rejects.toThrow(text);
  });
});

describe("a Python run's files", () => {
  it("are the project's Python, text, CSV and JSON files", () => {
    const files = new Map(
      ["a/main.py", "a/data.CSV", "notes.txt", "cfg.json", "index.html", "app.js", "img.png"].map((p) => [
        p,
        { content: "#" + p },
      ]),
    );
    expect(pythonRunFiles(files)).toEqual({
      "a/main.py": "#a/main.py",
      "a/data.CSV": "#a/data.CSV",
      "notes.txt": "#notes.txt",
      "cfg.json": "#cfg.json",
    });
  });
});

describe("the Python worker's relay", () => {
  afterEach(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));

  /** The relay frame, what was posted into it, and a way to answer from it (or from elsewhere). */
  function relay() {
    const frame = document.querySelector<HTMLIFrameElement>("iframe.ide-run-relay");
    if (!frame?.contentWindow) throw new Error("no relay frame");
    const posted: Array<{ message: Record<string, unknown>; transfer: unknown }> = [];
    vi.spyOn(frame.contentWindow, "postMessage").mockImplementation(((
      message: Record<string, unknown>,
      _o: string,
      transfer: unknown,
    ) => {
      posted.push({ message, transfer });
    }) as typeof window.postMessage);
    const answer = (data: unknown, source: Window | null = frame.contentWindow) =>
      window.dispatchEvent(new MessageEvent("message", { data, source }));
    return { frame, posted, answer };
  }

  const settle = () => sleep(0);

  it("hands the checked bytes to the sandboxed frame once, and later runs only their files", async () => {
    const bytes: RuntimeBytes = { "pyodide.js": bytesOf("x") };
    const readRuntime = vi.fn(async () => bytes);
    const lines: WorkerMessage[] = [];
    const worker = new PythonWorker((m) => lines.push(m), readRuntime);
    expect(worker.started).toBe(false);
    worker.run({ "main.py": "print(1)" }, "main.py");
    expect(worker.started).toBe(true);
    await settle();
    const { frame, posted, answer } = relay();
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");

    // Nothing goes in before the frame says it is ready.
    expect(posted).toEqual([]);
    answer({ ready: 1 });
    expect(posted).toHaveLength(1);
    const first = posted[0];
    expect(first.message.source).toContain("loadPyodide");
    expect(first.message.input).toEqual({
      runtime: bytes,
      files: { "main.py": "print(1)" },
      main: "main.py",
    });
    expect(first.transfer).toEqual([bytes["pyodide.js"]]);

    answer({ k: "out", s: "1" });
    answer({ k: "out", s: "чужое" }, window);
    answer({ k: "eval", s: "x" });
    answer({ k: "done" });
    expect(lines).toEqual([{ k: "out", s: "1" }, { k: "done" }]);

    worker.run({ "main.py": "print(2)" }, "main.py");
    expect(posted[1].message).toEqual({
      input: { files: { "main.py": "print(2)" }, main: "main.py" },
      transfer: [],
    });
    expect(readRuntime).toHaveBeenCalledTimes(1);

    worker.stop();
    expect(posted[2].message).toEqual({ stop: 1 });
    expect(frame.isConnected).toBe(false);
    answer({ k: "out", s: "после" });
    expect(lines).toHaveLength(2);
  });

  it("reports a runtime that fails its check as one line and reads it again on the next run", async () => {
    const readRuntime = vi
      .fn<() => Promise<RuntimeBytes>>()
      .mockRejectedValueOnce(new Error("Файл Python pyodide.asm.wasm повреждён или подменён"))
      .mockResolvedValueOnce({});
    const lines: WorkerMessage[] = [];
    const worker = new PythonWorker((m) => lines.push(m), readRuntime);
    worker.run({}, "main.py");
    await settle();
    expect(lines).toEqual([
      { k: "err", s: "Файл Python pyodide.asm.wasm повреждён или подменён" },
      { k: "done" },
    ]);
    expect(document.querySelector("iframe")).toBeNull();
    expect(worker.started).toBe(false);

    worker.run({}, "main.py");
    await settle();
    expect(readRuntime).toHaveBeenCalledTimes(2);
    expect(document.querySelector("iframe.ide-run-relay")).not.toBeNull();
    worker.stop();
  });

  it("starts nothing when stopped while the runtime is read", async () => {
    let finish: (b: RuntimeBytes) => void = () => {};
    const lines: WorkerMessage[] = [];
    const worker = new PythonWorker(
      (m) => lines.push(m),
      () => new Promise((r) => (finish = r)),
    );
    worker.run({}, "main.py");
    worker.stop();
    finish({});
    await settle();
    expect(document.querySelector("iframe")).toBeNull();
    expect(lines).toEqual([]);
  });
});
