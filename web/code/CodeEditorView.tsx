// The left side of the code workspace: the activity bar, the project pane (tree or search), tabs,
// one CodeMirror view for every file with a cached state per path, the review of the model's
// changes, the output pane and the status bar. The user's saved edits become drafts that go to the
// service as project files and ride along with the next question.
import { userText } from "../core/text/errors";
import { useCallback, useMemo, useRef, useState } from "react";
import { askConfirm } from "../core/desktop";
import { showToast } from "../core/events";
import { isWindows } from "../core/host/transport";
import { useTimer } from "../core/service/clock";
import type { Attachment } from "../core/types";
import type { ChatViewState } from "../chat";
import { STUDY_PROMPT, writeBackQuestion, writeBackToFolder, type ImportResult } from "./folder";
import { runFolderImport, type ImportBusy } from "./ImportControls";
import { composerWithCode } from "./labels";
import { QuickOpener, ReviewView, SidePane, TabBar, Welcome } from "./panes";
import { OutputPane } from "./OutputPane";
import { runKindOf } from "./runners";
import {
  diskChanges,
  markOf,
  newestAnswerId,
  planSave,
  projectPaths,
  reviewPair,
  textOf,
  type TextMap,
} from "./project";
import { Splitter } from "./Splitter";
import { ActivityBar, StatusBar } from "./bars";
import { useEditorView } from "./useEditorView";
import { useFileTabs } from "./useFileTabs";
import { usePaneLayout } from "./usePaneLayout";
import { useProjectDrafts } from "./useProjectDrafts";
import { useRunner } from "./useRunner";
import { useWorkspaceKeys } from "./useWorkspaceKeys";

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
  const layout = usePaneLayout();
  const runner = useRunner();
  const [importBusy, setImportBusy] = useState<ImportBusy>(null);
  const [opener, setOpener] = useState(false);
  const repoRef = useRef<HTMLInputElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  // Focus moves after a pane or tab has rendered; the latest one asked for wins.
  const focusLater = useTimer();

  // ---- the project's texts -----------------------------------------------------------------------

  const [unsaved, setUnsaved] = useState<TextMap>({});
  // Another project forgets the edits and editor states (a new project that just got its id keeps them).
  // These callbacks, and the tabs' below, reach the editor after the render that declares it.
  const { drafts, setDrafts, disk, setDisk, files, history, sendDrafts } = useProjectDrafts(
    chat,
    chatId,
    setAtts,
    () => {
      setUnsaved({});
      editor.forget();
    },
  );
  const paths = useMemo(() => projectPaths(files, drafts), [files, drafts]);
  const texts = useMemo(() => ({ files, drafts, unsaved }), [files, drafts, unsaved]);
  const textOfPath = useCallback((path: string) => textOf(texts, path), [texts]);
  const newest = newestAnswerId(chat.msgs);

  // ---- open files and the editor -----------------------------------------------------------------

  const { tabs, active, review, open, close, settle } = useFileTabs(paths, history, newest, (written) =>
    editor.forget(written),
  );
  const pair = active && review.has(active) ? reviewPair(history, active) : null;
  const activeText = active !== null ? textOf(texts, active) : "";
  const editor = useEditorView(active !== null && !pair ? active : null, activeText, files, (path, text) =>
    setUnsaved((u) => (u[path] === text ? u : { ...u, [path]: text })),
  );

  const openFile = useCallback(
    (path: string, line?: number) => {
      open(path);
      if (line !== undefined) focusLater.start(OPEN_LINE_MS, () => editor.focusLine(path, line));
    },
    [open, focusLater, editor],
  );

  // ---- saving, review ----------------------------------------------------------------------------

  const save = useCallback(() => {
    const plan = planSave(texts, active);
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
  }, [texts, active, root, setDrafts, sendDrafts, setDisk]);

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
        settle(written);
        showToast("Записано в папку: " + written.length);
      } catch (e) {
        showToast("Не удалось записать: " + userText(e));
      }
    },
    [root, texts, disk, setDisk, settle],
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
    layout.showPane("files", false);
    focusLater.start(FOCUS_MS, () => repoRef.current?.focus());
  };

  const reject = () => {
    if (!active || !pair) return;
    const path = active;
    const next = { ...drafts, [path]: pair.before.content };
    setDrafts(next);
    editor.forget([path]);
    void sendDrafts({ [path]: pair.before.content });
    settle([path]);
    showToast("Изменения в " + path + " отклонены - прошлая версия уйдёт модели со следующим сообщением");
  };

  const accept = () => {
    if (!active) return;
    settle([active]);
  };

  // ---- selection to the assistant ----------------------------------------------------------------

  const sendSelection = useCallback(() => {
    const shown = editor.selection();
    if (!shown) return;
    setInput((old) => composerWithCode(old, shown.path, shown.selection, shown.whole));
    focusLater.start(OPEN_LINE_MS, () => {
      const field = document.querySelector<HTMLTextAreaElement>(".code-chat textarea");
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
  }, [setInput, focusLater, editor]);

  // ---- runs, panes and keys ----------------------------------------------------------------------

  const run = (path: string) => {
    if (runner.run(path, paths, textOfPath)) layout.setTermOpen(true);
  };

  const openSearch = () => {
    layout.showPane("search", false);
    focusLater.start(FOCUS_MS, () => searchRef.current?.focus());
  };

  useWorkspaceKeys({
    opener: () => setOpener(true),
    save,
    toggleOutput: layout.toggleTerm,
    sendSelection,
    openSearch,
  });

  // ---- view ------------------------------------------------------------------------------------

  const dirty = (path: string) => markOf(texts, path, newest) === "dirty";
  const lineCount = active ? activeText.split("\n").length : 0;
  const draftCount = Object.keys(drafts).length;
  const changed = root ? diskChanges(paths, texts, disk) : [];
  const state = chat.busy
    ? "Модель отвечает…"
    : draftCount > 0
      ? "Правок для модели: " + draftCount
      : "Готово";
  const { pane, termOpen, termMax, refs } = layout;

  return (
    <div
      className="ide"
      role="region"
      aria-label="Редактор кода"
      ref={refs.box}
      style={{ "--ide-side": layout.sideWidth + "px" } as React.CSSProperties}
    >
      <div className="ide-main">
        <ActivityBar
          pane={pane}
          termOpen={termOpen}
          onPane={(mode) => layout.showPane(mode, true)}
          onTerm={layout.toggleTerm}
        />
        {!pane.hidden && (
          <>
            <SidePane
              mode={pane.mode}
              width={layout.sideWidth}
              paths={paths}
              active={active}
              markOf={(p) => markOf(texts, p, newest)}
              textOf={textOfPath}
              onOpen={openFile}
              onStarter={(prompt) => setInput(prompt)}
              searchRef={searchRef}
              imports={{ busy: importBusy, setBusy: setImportBusy, onImported, repoRef }}
            />
            <Splitter
              axis="x"
              label="Граница панели проекта"
              title="Потяните, чтобы изменить ширину. Двойной клик - ширина по умолчанию"
              onDrag={layout.dragSide}
              onReset={layout.resetSide}
            />
          </>
        )}
        <div className="ide-column" ref={refs.column}>
          {!(termOpen && termMax) && (
            <div className="ide-editor-area" ref={refs.editorArea}>
              {tabs.length > 0 && (
                <div className="ide-tabs-row">
                  <TabBar
                    tabs={tabs}
                    active={active}
                    review={review}
                    dirty={dirty}
                    onPick={(p) => openFile(p)}
                    onClose={close}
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
                  <div className="ide-cm" ref={editor.hostRef} />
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
                  onDrag={layout.dragTerm}
                  onReset={layout.resetTerm}
                />
              )}
              <div
                className={"ide-output-wrap" + (termMax ? " is-max" : "")}
                ref={refs.output}
                style={termMax ? undefined : { height: layout.termHeight }}
              >
                <OutputPane
                  lines={runner.output}
                  preview={runner.preview}
                  tab={runner.tab}
                  onTab={runner.setTab}
                  running={runner.running !== null}
                  previewRef={runner.previewRef}
                  maximised={termMax}
                  onMaximise={layout.toggleTermMax}
                  onClear={runner.clear}
                  onHide={() => layout.setTermOpen(false)}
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
