// The left side of the code workspace: the activity bar, the project pane (tree or search), tabs,
// one CodeMirror view for every file with a cached state per path, the review of the model's
// changes, the output pane and the status bar. The user's saved edits become drafts that go to the
// service as project files and ride along with the next question.
import { userText } from "../core/text/errors";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { askConfirm } from "../core/desktop";
import { onPageEvent, showToast } from "../core/events";
import { isWindows } from "../core/host/transport";
import { useTimer } from "../core/service/clock";
import type { Attachment } from "../core/types";
import type { ChatViewState } from "../chat";
import { baseExtensions, fileState } from "./editorSetup";
import { STUDY_PROMPT, writeBackQuestion, writeBackToFolder, type ImportResult } from "./folder";
import { ImportControls, runFolderImport, type ImportBusy } from "./ImportControls";
import { composerWithCode } from "./labels";
import {
  defaultSideWidth,
  defaultTermHeight,
  dragSideWidth,
  dragTermHeight,
  SIDE_HIDDEN_KEY,
  SIDE_KEY,
  storedFlag,
  storedSize,
  storeFlag,
  storeSize,
  TERM_H_KEY,
  TERM_MAX_KEY,
  termLimit,
} from "./layout";
import { EmptyProject, ProjectTree, QuickOpener, ReviewView, SearchPane, TabBar, Welcome } from "./panes";
import { OutputPane } from "./OutputPane";
import { runKindOf } from "./runners";
import { useRunner } from "./useRunner";
import {
  defaultPath,
  diskChanges,
  markOf,
  newestAnswerId,
  pathsOfAnswer,
  planSave,
  projectPaths,
  reviewPair,
  textOf,
  type TextMap,
} from "./project";
import { Splitter } from "./Splitter";
import { ActivityBar, StatusBar, type PaneMode } from "./bars";
import { useProjectDrafts } from "./useProjectDrafts";

type Change<T> = T | ((current: T) => T);

export interface CodeEditorViewProps {
  chat: ChatViewState;
  chatId: string | null;
  root: string | null;
  setRoot: (root: string | null) => void;
  setAtts: (change: Change<Attachment[]>) => void;
  setInput: (change: Change<string>) => void;
  ask: (question: string) => void;
}

const OPEN_LINE_MS = 30;
const FOCUS_MS = 20;

export function CodeEditorView({ chat, chatId, root, setRoot, setAtts, setInput, ask }: CodeEditorViewProps) {
  const [importBusy, setImportBusy] = useState<ImportBusy>(null);
  const repoRef = useRef<HTMLInputElement>(null);
  const [review, setReview] = useState<ReadonlySet<string>>(new Set());
  const [tabs, setTabs] = useState<string[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const [pane, setPane] = useState<{ mode: PaneMode; hidden: boolean }>(() => ({
    mode: "files",
    hidden: storedFlag(SIDE_HIDDEN_KEY),
  }));
  const [sideW, setSideW] = useState<number | null>(() => storedSize(SIDE_KEY));
  const [termOpen, setTermOpen] = useState(false);
  const [termH, setTermH] = useState<number | null>(() => storedSize(TERM_H_KEY));
  const [termMax, setTermMax] = useState(() => storedFlag(TERM_MAX_KEY));
  const runner = useRunner();
  const [opener, setOpener] = useState(false);
  const [winW, setWinW] = useState(() => window.innerWidth);

  const boxRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const editorAreaRef = useRef<HTMLDivElement>(null);
  const outputRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  // Focus moves after a pane or tab has rendered; the latest one asked for wins.
  const focusLater = useTimer();
  const viewPath = useRef<string | null>(null);
  // Editor states by path, each with the text its document holds (the same string the page keeps,
  // so the check against the path's text is cheap for large files).
  const cache = useRef(new Map<string, { state: EditorState; text: string }>());
  const viewText = useRef("");
  const [unsaved, setUnsaved] = useState<TextMap>({});
  // Another project forgets the edits and editor states (a new project that just got its id keeps them).
  const { drafts, setDrafts, disk, setDisk, files, history, sendDrafts } = useProjectDrafts(
    chat,
    chatId,
    setAtts,
    () => {
      setUnsaved({});
      cache.current.clear();
    },
  );

  useEffect(() => {
    const onResize = () => setWinW(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const paths = useMemo(() => projectPaths(files, drafts), [files, drafts]);
  const texts = useMemo(() => ({ files, drafts, unsaved }), [files, drafts, unsaved]);
  const textOfPath = useCallback((path: string) => textOf(texts, path), [texts]);
  const newest = newestAnswerId(chat.msgs);
  const pair = active && review.has(active) ? reviewPair(history, active) : null;

  // ---- opening files -----------------------------------------------------------------------------

  const openFile = useCallback(
    (path: string, line?: number) => {
      setTabs((t) => (t.includes(path) ? t : [...t, path]));
      setActive(path);
      if (line === undefined) return;
      focusLater.start(OPEN_LINE_MS, () => {
        const view = viewRef.current;
        if (!view || viewPath.current !== path) return;
        const n = Math.min(Math.max(1, line), view.state.doc.lines);
        const at = view.state.doc.line(n).from;
        view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
        view.focus();
      });
    },
    [focusLater],
  );

  const closeTab = (path: string) => {
    const rest = tabs.filter((p) => p !== path);
    setTabs(rest);
    if (active === path) setActive(rest.at(-1) ?? null);
    setReview((r) => {
      if (!r.has(path)) return r;
      const next = new Set(r);
      next.delete(path);
      return next;
    });
  };

  // The page event of answers: a project path opens in the editor.
  const pathsRef = useRef(paths);
  pathsRef.current = paths;
  useEffect(
    () =>
      onPageEvent("qelt:open-file", (path) => {
        if (pathsRef.current.includes(path)) openFile(path);
      }),
    [openFile],
  );

  // Automatic opening as answers arrive.
  const seenAnswer = useRef<string | null | undefined>(undefined);
  const activeRef = useRef(active);
  activeRef.current = active;
  useEffect(() => {
    const openDefault = () => {
      if (activeRef.current !== null) return;
      const path = defaultPath(paths);
      if (path) openFile(path);
    };
    if (newest === null || newest === seenAnswer.current) return openDefault();
    const first = seenAnswer.current === undefined;
    seenAnswer.current = newest;
    const written = pathsOfAnswer(history, newest);
    if (first) {
      if (written.length > 0) openFile(written[0].path);
      else openDefault();
      return;
    }
    if (written.length === 0) return openDefault();
    for (const f of written) cache.current.delete(f.path);
    const changed = written.filter((f) => f.version > 1).map((f) => f.path);
    if (changed.length > 0) setReview((r) => new Set([...r, ...changed]));
    setTabs((t) => [...t, ...written.map((f) => f.path).filter((p) => !t.includes(p))]);
    setActive(written[0].path);
  }, [newest, paths, history, openFile]);

  // ---- the editor view ---------------------------------------------------------------------------

  const base = useMemo(
    () =>
      baseExtensions((text) => {
        const path = viewPath.current;
        viewText.current = text;
        if (path) setUnsaved((u) => (u[path] === text ? u : { ...u, [path]: text }));
      }),
    [],
  );

  const showing = active !== null && !pair;
  const activeText = active !== null ? textOf(texts, active) : "";
  useLayoutEffect(() => {
    const view = viewRef.current;
    if (view && viewPath.current)
      cache.current.set(viewPath.current, { state: view.state, text: viewText.current });
    if (!showing || active === null) {
      view?.destroy();
      viewRef.current = null;
      viewPath.current = null;
      return;
    }
    const entry = cache.current.get(active);
    const state = entry && entry.text === activeText ? entry.state : fileState(active, activeText, base);
    viewPath.current = active;
    viewText.current = activeText;
    if (view && view.dom.parentElement === hostRef.current) {
      if (view.state !== state) view.setState(state);
    } else {
      view?.destroy();
      viewRef.current = new EditorView({ state, parent: hostRef.current! });
    }
    // The files' texts are what the check reads: a change of the active text from outside (an
    // answer, a rejected change) replaces the cached state.
  }, [active, showing, activeText, base, files]);

  useEffect(
    () => () => {
      viewRef.current?.destroy();
      viewRef.current = null;
    },
    [],
  );

  // ---- saving, review ----------------------------------------------------------------------------

  const save = useCallback(() => {
    const plan = planSave(texts, activeRef.current);
    if (plan.saved.length === 0) return void showToast("Нечего сохранять");
    setDrafts(plan.drafts);
    setUnsaved(plan.unsaved);
    void sendDrafts(plan.send);
    if (!root) return void showToast("Сохранено - правки уйдут модели со следующим сообщением");
    const pairs = plan.saved.map((path) => [path, texts.unsaved[path]] as const);
    writeBackToFolder(root, pairs, isWindows).then(
      (written) => {
        setDisk((d) => ({ ...d, ...Object.fromEntries(pairs.filter(([p]) => written.includes(p))) }));
        showToast("Сохранено в папку и для модели: " + plan.saved.join(", "));
      },
      (e: unknown) => showToast("Не удалось записать на диск: " + userText(e)),
    );
  }, [texts, root, setDrafts, sendDrafts, setDisk]);

  // The confirmed write-back of project files into the linked folder.
  const writeBack = useCallback(
    async (list: ReadonlyArray<string>) => {
      if (!root) return;
      const pairs = list
        .map((path) => [path, texts.drafts[path] ?? texts.files.get(path)?.content ?? ""] as const)
        .filter(([, text]) => text !== "");
      if (pairs.length === 0) return;
      const fresh = pairs.filter(([path]) => !(path in disk)).length;
      const question = writeBackQuestion(
        root,
        pairs.map(([path]) => path),
        fresh,
      );
      if (!(await askConfirm(question, { ok: "Записать" }))) return;
      try {
        const written = await writeBackToFolder(root, pairs, isWindows);
        const done = new Set(written);
        setDisk((d) => ({ ...d, ...Object.fromEntries(pairs.filter(([p]) => done.has(p))) }));
        setReview((r) => new Set([...r].filter((p) => !done.has(p))));
        showToast("Записано в папку: " + written.length);
      } catch (e) {
        showToast("Не удалось записать: " + userText(e));
      }
    },
    [root, texts, disk, setDisk],
  );

  const onImported = useCallback(
    (result: ImportResult) => {
      setAtts((old) => [...old, ...result.attachments]);
      showToast(result.message);
      setInput((old) => (old.trim() ? old : STUDY_PROMPT));
      if (result.folder) {
        setRoot(result.folder.path);
        setDisk(result.folder.disk);
      }
    },
    [setAtts, setInput, setRoot, setDisk],
  );
  const openFolder = () => void runFolderImport(setImportBusy, onImported);
  const focusRepo = () => {
    showPane("files", false);
    focusLater.start(FOCUS_MS, () => repoRef.current?.focus());
  };

  const reject = () => {
    if (!active || !pair) return;
    const path = active;
    const next = { ...drafts, [path]: pair.before.content };
    setDrafts(next);
    cache.current.delete(path);
    void sendDrafts({ [path]: pair.before.content });
    setReview((r) => new Set([...r].filter((p) => p !== path)));
    showToast("Изменения в " + path + " отклонены - прошлая версия уйдёт модели со следующим сообщением");
  };

  const accept = () => {
    if (!active) return;
    const path = active;
    setReview((r) => new Set([...r].filter((p) => p !== path)));
  };

  // ---- selection to the assistant ----------------------------------------------------------------

  const sendSelection = useCallback(() => {
    const view = viewRef.current;
    const path = viewPath.current;
    if (!view || !path) return;
    const sel = view.state.selection.main;
    const doc = view.state.doc;
    const fromLine = doc.lineAt(sel.from).number;
    const end = doc.lineAt(sel.to);
    const selection = {
      fromLine,
      toLine: end.number,
      endsAtLineStart: sel.to === end.from,
      empty: sel.empty,
      text: doc.sliceString(sel.from, sel.to),
    };
    const whole = doc.toString();
    setInput((old) => composerWithCode(old, path, selection, whole));
    focusLater.start(OPEN_LINE_MS, () => {
      const field = document.querySelector<HTMLTextAreaElement>(".code-chat textarea");
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
  }, [setInput, focusLater]);

  // ---- runs --------------------------------------------------------------------------------------

  const run = (path: string) => {
    if (runner.run(path, paths, textOfPath)) setTermOpen(true);
  };

  // ---- panes -------------------------------------------------------------------------------------

  const showPane = useCallback((mode: PaneMode, toggle: boolean) => {
    setPane((p) => {
      const hidden = toggle && !p.hidden && p.mode === mode;
      storeFlag(SIDE_HIDDEN_KEY, hidden);
      return { mode, hidden };
    });
  }, []);

  const openSearch = useCallback(() => {
    showPane("search", false);
    focusLater.start(FOCUS_MS, () => searchRef.current?.focus());
  }, [showPane, focusLater]);

  // The workspace's keys, before the editor sees them.
  const keys = useRef({ save, sendSelection, openSearch });
  keys.current = { save, sendSelection, openSearch };
  useEffect(() => {
    const on = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const k = e.key.toLowerCase();
      const code = e.code;
      const is = (letter: string) => k === letter || code === "Key" + letter.toUpperCase();
      if (is("p")) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.shiftKey) setOpener(true);
      } else if (is("s")) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.save();
      } else if (is("j")) {
        e.preventDefault();
        e.stopPropagation();
        setTermOpen((o) => !o);
      } else if (is("l")) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.sendSelection();
      } else if (is("f") && e.shiftKey) {
        e.preventDefault();
        e.stopPropagation();
        keys.current.openSearch();
      }
    };
    window.addEventListener("keydown", on, true);
    return () => window.removeEventListener("keydown", on, true);
  }, []);

  // ---- sizes -------------------------------------------------------------------------------------

  const sideWidth = pane.hidden ? 0 : Math.min(sideW ?? defaultSideWidth(winW), Math.round(winW * 0.3));
  const [columnH, setColumnH] = useState(0);
  useLayoutEffect(() => {
    const el = columnRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setColumnH(el.clientHeight));
    ro.observe(el);
    setColumnH(el.clientHeight);
    return () => ro.disconnect();
  }, []);
  const termHeight = termH ?? defaultTermHeight(columnH);

  const dragSide = (x: number) => {
    const box = boxRef.current?.getBoundingClientRect();
    if (!box) return;
    const w = dragSideWidth(x, box.left, box.width, window.innerWidth);
    setSideW(w);
    storeSize(SIDE_KEY, w);
    boxRef.current?.style.setProperty("--ide-side", w + "px");
  };

  const dragTerm = (_x: number, y: number) => {
    const pane = outputRef.current?.getBoundingClientRect();
    const area = editorAreaRef.current?.getBoundingClientRect();
    if (!pane) return;
    const top = termMax || !area ? pane.top : area.top;
    const limit = termLimit(pane.bottom, top);
    if (termMax) {
      setTermMax(false);
      storeFlag(TERM_MAX_KEY, false);
      setTermH(limit);
    }
    const h = dragTermHeight(y, pane.bottom, limit);
    setTermH(h);
    storeSize(TERM_H_KEY, h);
  };

  // ---- view --------------------------------------------------------------------------------------

  const dirty = (path: string) => markOf(texts, path, newest) === "dirty";
  const lineCount = active ? activeText.split("\n").length : 0;
  const draftCount = Object.keys(drafts).length;
  const changed = root ? diskChanges(paths, texts, disk) : [];
  const state = chat.busy
    ? "Модель отвечает…"
    : draftCount > 0
      ? "Правок для модели: " + draftCount
      : "Готово";

  return (
    <div
      className="ide"
      role="region"
      aria-label="Редактор кода"
      ref={boxRef}
      style={{ "--ide-side": sideWidth + "px" } as React.CSSProperties}
    >
      <div className="ide-main">
        <ActivityBar
          pane={pane}
          termOpen={termOpen}
          onPane={(mode) => showPane(mode, true)}
          onTerm={() => setTermOpen((o) => !o)}
        />
        {!pane.hidden && (
          <>
            <aside className="ide-side" style={{ width: sideWidth }}>
              {pane.mode === "files" ? (
                <>
                  <div className="ide-side-head">
                    <span>Проект</span>
                    <span className="ide-count">{paths.length}</span>
                  </div>
                  {paths.length === 0 ? (
                    <EmptyProject onStarter={(prompt) => setInput(prompt)}>
                      <ImportControls
                        busy={importBusy}
                        setBusy={setImportBusy}
                        onImported={onImported}
                        repoRef={repoRef}
                      />
                    </EmptyProject>
                  ) : (
                    <ProjectTree
                      paths={paths}
                      active={active}
                      markOf={(p) => markOf(texts, p, newest)}
                      onOpen={(p) => openFile(p)}
                    />
                  )}
                </>
              ) : (
                <>
                  <div className="ide-side-head">
                    <span>Поиск</span>
                  </div>
                  <SearchPane paths={paths} textOf={textOfPath} inputRef={searchRef} onOpen={openFile} />
                </>
              )}
            </aside>
            <Splitter
              axis="x"
              label="Граница панели проекта"
              title="Потяните, чтобы изменить ширину. Двойной клик - ширина по умолчанию"
              onDrag={dragSide}
              onReset={() => {
                setSideW(null);
                storeSize(SIDE_KEY, null);
              }}
            />
          </>
        )}
        <div className="ide-column" ref={columnRef}>
          {!(termOpen && termMax) && (
            <div className="ide-editor-area" ref={editorAreaRef}>
              {tabs.length > 0 && (
                <div className="ide-tabs-row">
                  <TabBar
                    tabs={tabs}
                    active={active}
                    review={review}
                    dirty={dirty}
                    onPick={(p) => openFile(p)}
                    onClose={closeTab}
                  />
                  {active && runKindOf(active) && (
                    <button
                      type="button"
                      className={"ide-btn ide-run" + (runner.running ? "" : " ide-btn-primary")}
                      title={runner.running ? "Остановить" : "Запустить файл"}
                      onClick={() => (runner.running ? runner.stop() : run(active))}
                    >
                      {runner.running ? "■ Стоп" : "▶ Запустить"}
                    </button>
                  )}
                </div>
              )}
              {active && (
                <div className="ide-crumbs">
                  {active.split("/").join("  ›  ")}
                  {active in drafts ? " · сохранено, уйдёт модели" : ""}
                </div>
              )}
              <div className="ide-editor-body">
                {active === null ? (
                  <Welcome hasPaths={paths.length > 0} onFolder={openFolder} onClone={focusRepo} />
                ) : pair ? (
                  <ReviewView
                    path={active}
                    before={pair.before}
                    after={pair.after}
                    onReject={reject}
                    onAccept={accept}
                    onAcceptWrite={root ? () => void writeBack([active]) : undefined}
                  />
                ) : (
                  <div className="ide-cm" ref={hostRef} />
                )}
              </div>
            </div>
          )}
          {termOpen && (
            <>
              {!termMax && (
                <Splitter
                  axis="y"
                  label="Граница панели вывода"
                  title="Потяните, чтобы изменить высоту. Двойной клик - высота по умолчанию"
                  onDrag={dragTerm}
                  onReset={() => {
                    setTermH(null);
                    storeSize(TERM_H_KEY, null);
                    setTermMax(false);
                    storeFlag(TERM_MAX_KEY, false);
                  }}
                />
              )}
              <div
                className={"ide-output-wrap" + (termMax ? " is-max" : "")}
                ref={outputRef}
                style={termMax ? undefined : { height: termHeight }}
              >
                <OutputPane
                  lines={runner.output}
                  preview={runner.preview}
                  tab={runner.tab}
                  onTab={runner.setTab}
                  running={runner.running !== null}
                  previewRef={runner.previewRef}
                  maximised={termMax}
                  onMaximise={() => {
                    setTermMax((m) => {
                      storeFlag(TERM_MAX_KEY, !m);
                      return !m;
                    });
                  }}
                  onClear={runner.clear}
                  onHide={() => setTermOpen(false)}
                />
              </div>
            </>
          )}
        </div>
      </div>
      <StatusBar
        root={root}
        changed={changed}
        state={state}
        active={active}
        lineCount={lineCount}
        busy={chat.busy}
        onWrite={() => void writeBack(changed)}
        onCheck={(path) => ask("Найди ошибки в " + path + " и пришли исправленный файл целиком.")}
      />
      {opener && (
        <QuickOpener
          paths={paths}
          onOpen={(p) => {
            setOpener(false);
            openFile(p);
          }}
          onClose={() => setOpener(false)}
        />
      )}
    </div>
  );
}
