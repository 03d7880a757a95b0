// The editor's two bars: the activity bar that switches the side panes and the output, and the
// status bar under it all.
import { Icon } from "../core/ui/icons";
import { extensionOf } from "./labels";
import { ACTIVITY_W } from "./layout";
import { folderName } from "./project";

export type PaneMode = "files" | "search";

export function ActivityBar({
  pane,
  termOpen,
  onPane,
  onTerm,
}: {
  pane: { mode: PaneMode; hidden: boolean };
  termOpen: boolean;
  onPane: (mode: PaneMode) => void;
  onTerm: () => void;
}) {
  return (
    <nav className="ide-activity" aria-label="Панели" style={{ width: ACTIVITY_W }}>
      <button
        type="button"
        className={"ide-act" + (!pane.hidden && pane.mode === "files" ? " is-on" : "")}
        title={!pane.hidden && pane.mode === "files" ? "Скрыть панель проекта" : "Файлы проекта"}
        aria-label="Файлы проекта"
        onClick={() => onPane("files")}
      >
        <Icon name="file" size={20} />
      </button>
      <button
        type="button"
        className={"ide-act" + (!pane.hidden && pane.mode === "search" ? " is-on" : "")}
        title="Поиск по файлам · Ctrl+Shift+F"
        aria-label="Поиск по файлам"
        onClick={() => onPane("search")}
      >
        <Icon name="search" size={20} />
      </button>
      <button
        type="button"
        className={"ide-act" + (termOpen ? " is-on" : "")}
        title="Вывод · Ctrl+J"
        aria-label="Вывод"
        onClick={onTerm}
      >
        <Icon name="terminal" size={20} />
      </button>
    </nav>
  );
}

export function StatusBar({
  root,
  changed,
  state,
  active,
  lineCount,
  busy,
  onWrite,
  onCheck,
}: {
  root: string | null;
  changed: string[];
  state: string;
  active: string | null;
  lineCount: number;
  busy: boolean;
  onWrite: () => void;
  onCheck: (path: string) => void;
}) {
  return (
    <footer className="ide-status">
      {root && (
        <span className="ide-status-folder" title={root}>
          <Icon name="folder" size={14} /> {folderName(root)}
        </span>
      )}
      {changed.length > 0 && (
        <button
          type="button"
          className="ide-btn ide-btn-ghost ide-status-write"
          title={changed.join("\n")}
          onClick={onWrite}
        >
          {"Записать изменения в папку (" + changed.length + ")"}
        </button>
      )}
      <span className="ide-status-state" role="status">
        {state}
      </span>
      <span className="ide-spacer" />
      {active && (
        <span className="ide-status-file">{lineCount + " строк · " + extensionOf(active).toUpperCase()}</span>
      )}
      {active && (
        <button
          type="button"
          className="ide-btn ide-btn-ghost"
          disabled={busy}
          onClick={() => onCheck(active)}
        >
          Проверить файл
        </button>
      )}
    </footer>
  );
}
