// Running the active file from the editor: what a run of a path starts as (a script in its worker,
// a page in the preview frame, Python on its runtime), the output pane's lines, the preview and
// its console, and the stop. A script's run ends after JS_LIMIT_MS; the Python worker is kept
// between runs, so its runtime is read once.
import { useCallback, useEffect, useRef, useState } from "react";
import { showToast } from "../core/events";
import { pageClock, useTimer, type Clock } from "../core/service/clock";
import { fileNameOf } from "./labels";
import { PY_LOADING_TEXT, PythonWorker, pythonRunFiles } from "./python";
import {
  bridgeLine,
  htmlRunDocument,
  JS_LIMIT_MS,
  JS_LIMIT_TEXT,
  JS_RUNNER,
  NOT_RUNNABLE_TEXT,
  pageOfScript,
  runKindOf,
  SandboxedWorker,
  usesPage,
  type RunKind,
} from "./runners";

export interface OutputLine {
  kind: "out" | "err" | "sys";
  text: string;
}

export const OUTPUT_KEEP = 800;

/** The output after one more line: at most the last 801 lines. */
export const appendOutput = (lines: ReadonlyArray<OutputLine>, line: OutputLine): OutputLine[] => [
  ...lines.slice(-OUTPUT_KEEP),
  line,
];

export interface RunPreview {
  doc: string;
  key: number;
}

export type OutputTab = "out" | "view";

type RunFiles = Map<string, { content: string }>;

export interface RunPlan {
  /** What the run runs: the path itself, or the page a page-using script runs in. */
  target: string;
  runAs: RunKind;
  /** The output's first lines. */
  lines: OutputLine[];
  /** The project's texts, the run's path among them. */
  files: RunFiles;
}

/** How a run of `path` starts among the project's `paths`, or null for a path that does not run. */
export function runPlan(
  path: string,
  paths: ReadonlyArray<string>,
  textOf: (p: string) => string,
): RunPlan | null {
  const kind = runKindOf(path);
  if (!kind) return null;
  const lines: OutputLine[] = [{ kind: "sys", text: "▶ " + path }];
  const files: RunFiles = new Map(paths.map((p) => [p, { content: textOf(p) }]));
  if (!files.has(path)) files.set(path, { content: textOf(path) });
  const text = files.get(path)!.content;
  if (kind !== "js" || !usesPage(text)) return { target: path, runAs: kind, lines, files };
  const name = fileNameOf(path);
  const page = pageOfScript(path, [...files.keys()], (p) => files.get(p)?.content ?? "");
  if (page) {
    lines.push({ kind: "sys", text: name + " работает внутри страницы - открываем " + page });
    return { target: page, runAs: "html", lines, files };
  }
  lines.push({
    kind: "sys",
    text:
      name +
      " обращается к странице (document, window). Без .html он запустится в фоне, и такие вызовы не сработают",
  });
  return { target: path, runAs: "js", lines, files };
}

export interface Runner {
  output: OutputLine[];
  /** The worker that runs, or null. */
  running: "js" | "py" | null;
  preview: RunPreview | null;
  tab: OutputTab;
  setTab: (tab: OutputTab) => void;
  /** The preview frame: only its bridge's messages reach the output. */
  previewRef: React.RefObject<HTMLIFrameElement | null>;
  /** Runs `path` with the project's texts; false (and a toast) for a path that does not run. */
  run: (path: string, paths: ReadonlyArray<string>, textOf: (p: string) => string) => boolean;
  stop: () => void;
  clear: () => void;
}

export function useRunner(clock: Clock = pageClock): Runner {
  const [output, setOutput] = useState<OutputLine[]>([]);
  const [running, setRunning] = useState<"js" | "py" | null>(null);
  const [preview, setPreview] = useState<RunPreview | null>(null);
  const [tab, setTab] = useState<OutputTab>("out");
  const jsRun = useRef<SandboxedWorker | null>(null);
  const pyRun = useRef<PythonWorker | null>(null);
  const previewRef = useRef<HTMLIFrameElement>(null);
  const jsLimit = useTimer(clock);

  const say = useCallback((kind: OutputLine["kind"], text: string) => {
    setOutput((o) => appendOutput(o, { kind, text }));
  }, []);

  const stopJs = () => {
    jsRun.current?.stop();
    jsRun.current = null;
  };

  const stopPy = () => {
    pyRun.current?.stop();
    pyRun.current = null;
  };

  const runPython = (plan: RunPlan) => {
    setRunning("py");
    if (!pyRun.current) {
      const worker = new PythonWorker((m) => {
        if (pyRun.current !== worker) return;
        if (m.k === "done") {
          setRunning(null);
          say("sys", "Готово");
        } else say(m.k, m.s);
      });
      pyRun.current = worker;
    }
    if (!pyRun.current.started) say("sys", PY_LOADING_TEXT);
    pyRun.current.run(pythonRunFiles(plan.files), plan.target);
  };

  const runScript = (plan: RunPlan) => {
    stopJs();
    setRunning("js");
    const worker = new SandboxedWorker(JS_RUNNER, plan.files.get(plan.target)!.content, (m) => {
      if (jsRun.current !== worker) return;
      if (m.k === "done") {
        jsLimit.cancel();
        setRunning(null);
        say("sys", "Готово");
      } else say(m.k, m.s);
    });
    jsRun.current = worker;
    // The limit belongs to this worker: after a newer run it does nothing.
    jsLimit.start(JS_LIMIT_MS, () => {
      if (jsRun.current !== worker) return;
      stopJs();
      setRunning(null);
      say("err", JS_LIMIT_TEXT);
    });
  };

  const run = (path: string, paths: ReadonlyArray<string>, textOf: (p: string) => string) => {
    const plan = runPlan(path, paths, textOf);
    if (!plan) {
      showToast(NOT_RUNNABLE_TEXT);
      return false;
    }
    setOutput(plan.lines);
    setPreview(null);
    if (plan.runAs === "html") {
      setPreview({ doc: htmlRunDocument(plan.target, plan.files), key: Date.now() });
      setTab("view");
      return true;
    }
    setTab("out");
    if (plan.runAs === "py") runPython(plan);
    else runScript(plan);
    return true;
  };

  const stop = () => {
    stopJs();
    if (running === "py") stopPy();
    setPreview(null);
    setRunning(null);
    say("sys", "Остановлено");
  };

  // The HTML preview's console: only from the preview frame, only the bridge's messages.
  useEffect(() => {
    const on = (e: MessageEvent) => {
      const frame = previewRef.current;
      if (!frame || e.source !== frame.contentWindow) return;
      const line = bridgeLine(e.data);
      if (line) say(line.k, line.s);
    };
    window.addEventListener("message", on);
    return () => window.removeEventListener("message", on);
  }, [say]);

  useEffect(
    () => () => {
      stopJs();
      stopPy();
    },
    [],
  );

  const clear = useCallback(() => setOutput([]), []);
  return { output, running, preview, tab, setTab, previewRef, run, stop, clear };
}
