// The parts of the code editor around the editor itself: the side pane with the project tree or
// the search, the quick opener, the tabs, the review of a model's change and the welcome page.
import { useMemo, useState, type RefObject } from "react";
import { isMac } from "../core/host/transport";
import { lineDiff, type ProjectFile } from "../sites";
import type { PaneMode } from "./bars";
import { ImportControls, type ImportControlsProps } from "./ImportControls";
import { badgeOf, fileNameOf } from "./labels";
import { MARKS, type PathMark } from "./project";
import { matchPaths, searchFiles } from "./search";
import { Dialog } from "../core/ui/kit/Dialog";

export function FileBadge({ path }: { path: string }) {
  const b = badgeOf(path);
  return (
    <span
      className="ide-badge"
      style={{ color: `var(--file-badge-${b.kind})`, ["--on-code" as string]: `var(--code-badge-${b.kind})` }}
      aria-hidden="true"
    >
      {b.text}
    </span>
  );
}

const folderOf = (path: string) => (path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "");

export interface ProjectTreeProps {
  paths: string[];
  active: string | null;
  markOf: (path: string) => PathMark;
  onOpen: (path: string) => void;
}

export function ProjectTree({ paths, active, markOf, onOpen }: ProjectTreeProps) {
  const rows: React.ReactNode[] = [];
  let lastFolder = "";
  for (const path of paths) {
    const folder = folderOf(path);
    const depth = folder ? folder.split("/").length : 0;
    if (folder && folder !== lastFolder) {
      rows.push(
        <div key={"d:" + path} className="ide-tree-folder" style={{ paddingLeft: 8 + 12 * (depth - 1) }}>
          {folder.split("/").pop()}
        </div>,
      );
    }
    lastFolder = folder;
    const mark = markOf(path);
    rows.push(
      <button
        key={path}
        type="button"
        className={"ide-tree-file" + (path === active ? " is-active" : "")}
        style={{ paddingLeft: 14 + 12 * depth }}
        title={path}
        aria-current={path === active ? "true" : undefined}
        onClick={() => onOpen(path)}
      >
        <FileBadge path={path} />
        <span className="ide-tree-name">{fileNameOf(path)}</span>
        {mark && (
          <span className={"ide-mark ide-mark-" + mark} title={MARKS[mark].title}>
            {MARKS[mark].text}
          </span>
        )}
      </button>,
    );
  }
  return <div className="ide-tree">{rows}</div>;
}

export const STARTERS: ReadonlyArray<{ title: string; sub: string; prompt: string }> = [
  {
    title: "Лендинг",
    sub: "HTML, CSS, JS",
    prompt:
      "Сделай одностраничный сайт-лендинг для кофейни «Утро»: шапка, меню с ценами, отзывы, контакты и карта. Адаптивный, без фреймворков: index.html, style.css, script.js.",
  },
  {
    title: "Telegram-бот",
    sub: "Python, aiogram",
    prompt:
      "Напиши Telegram-бота на Python (aiogram 3): /start с кнопками, приём заявки (имя, телефон) и пересылка её админу. Конфиг через .env, инструкция по запуску.",
  },
  {
    title: "Парсер сайтов",
    sub: "Python, CSV",
    prompt:
      "Напиши скрипт на Python, который собирает заголовки и ссылки статей с сайта по списку адресов и сохраняет их в CSV. С повторами при ошибках и паузой между запросами.",
  },
  {
    title: "REST API",
    sub: "Node.js, TypeScript",
    prompt:
      "Сделай REST API на Node.js (Express + TypeScript) для списка задач: CRUD, валидация, хранение в SQLite, README с примерами запросов curl.",
  },
  {
    title: "Игра «Змейка»",
    sub: "в браузере",
    prompt:
      "Сделай простую игру «Змейка» в браузере: index.html, style.css, script.js, управление стрелками и свайпами, счёт и рекорд в localStorage.",
  },
  {
    title: "Разбор кода",
    sub: "архитектура и слабые места",
    prompt:
      "Я загружу файлы проекта. Разбери архитектуру: что за что отвечает, слабые места и что улучшить в первую очередь.",
  },
];

/** The project pane of a project without files: the starters fill the assistant's composer. */
export function EmptyProject({
  onStarter,
  children,
}: {
  onStarter: (prompt: string) => void;
  children?: React.ReactNode;
}) {
  return (
    <div className="ide-empty">
      <p>Проект пуст. Откройте свой код или начните с шаблона - модель справа напишет файлы.</p>
      {children}
      <h3>Шаблоны</h3>
      <div className="ide-starters">
        {STARTERS.map((s) => (
          <button key={s.title} type="button" className="ide-starter" onClick={() => onStarter(s.prompt)}>
            <strong>{s.title}</strong>
            <span>{s.sub}</span>
          </button>
        ))}
      </div>
    </div>
  );
}

export interface SidePaneProps {
  mode: PaneMode;
  width: number;
  paths: string[];
  active: string | null;
  markOf: (path: string) => PathMark;
  textOf: (path: string) => string;
  onOpen: (path: string, line?: number) => void;
  /** A starter's prompt for the assistant's composer. */
  onStarter: (prompt: string) => void;
  searchRef: RefObject<HTMLInputElement | null>;
  /** The folder and repository controls of a project without files. */
  imports: ImportControlsProps;
}

/** The pane beside the editor: the project's files (or how to get some), or the search. */
export function SidePane({
  mode,
  width,
  paths,
  active,
  markOf,
  textOf,
  onOpen,
  onStarter,
  searchRef,
  imports,
}: SidePaneProps) {
  return (
    <aside className="ide-side" style={{ width }}>
      {mode === "files" ? (
        <>
          <div className="ide-side-head">
            <span>Проект</span>
            <span className="ide-count">{paths.length}</span>
          </div>
          {paths.length === 0 ? (
            <EmptyProject onStarter={onStarter}>
              <ImportControls {...imports} />
            </EmptyProject>
          ) : (
            <ProjectTree paths={paths} active={active} markOf={markOf} onOpen={(p) => onOpen(p)} />
          )}
        </>
      ) : (
        <>
          <div className="ide-side-head">
            <span>Поиск</span>
          </div>
          <SearchPane paths={paths} textOf={textOf} inputRef={searchRef} onOpen={onOpen} />
        </>
      )}
    </aside>
  );
}

export interface SearchPaneProps {
  paths: string[];
  textOf: (path: string) => string;
  inputRef: RefObject<HTMLInputElement | null>;
  onOpen: (path: string, line: number) => void;
}

export function SearchPane({ paths, textOf, inputRef, onOpen }: SearchPaneProps) {
  const [query, setQuery] = useState("");
  const hits = useMemo(() => searchFiles(paths, textOf, query), [paths, textOf, query]);
  const asked = query.trim().length >= 2;
  return (
    <div className="ide-search">
      <input
        ref={inputRef}
        type="search"
        className="ide-field"
        placeholder="Найти во всех файлах"
        aria-label="Поиск"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {asked && hits.length === 0 && <p className="ide-none">Ничего не нашлось</p>}
      <ul className="ide-hits" aria-label="Результаты поиска">
        {hits.map((h) => (
          <li key={h.path + ":" + h.line}>
            <button type="button" className="ide-hit" onClick={() => onOpen(h.path, h.line)}>
              <span className="ide-hit-where">{h.path + ":" + h.line}</span>
              <span className="ide-hit-text">{h.text}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function QuickOpener({
  paths,
  onOpen,
  onClose,
}: {
  paths: string[];
  onOpen: (path: string) => void;
  onClose: () => void;
}) {
  const [typed, setTyped] = useState("");
  const found = matchPaths(paths, typed);
  return (
    <Dialog label="Открыть файл" className="ide-opener" backdrop="ide-opener-backdrop" onClose={onClose}>
      <input
        data-autofocus
        className="ide-field"
        placeholder="Имя файла"
        aria-label="Имя файла"
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && found[0]) {
            e.preventDefault();
            onOpen(found[0]);
          }
        }}
      />
      {found.length === 0 ? (
        <p className="ide-none">Нет таких файлов</p>
      ) : (
        <ul className="ide-opener-list">
          {found.map((p) => (
            <li key={p}>
              <button type="button" onClick={() => onOpen(p)}>
                <FileBadge path={p} />
                <span className="ide-tree-name">{fileNameOf(p)}</span>
                <span className="ide-opener-path">{p}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}

export interface TabBarProps {
  tabs: string[];
  active: string | null;
  review: ReadonlySet<string>;
  dirty: (path: string) => boolean;
  onPick: (path: string) => void;
  onClose: (path: string) => void;
}

export function TabBar({ tabs, active, review, dirty, onPick, onClose }: TabBarProps) {
  // A tab holds no control of its own (a tab is one control): Delete closes the focused tab, and
  // the cross is for the mouse.
  return (
    <div className="ide-tabs" role="tablist" aria-label="Открытые файлы">
      {tabs.map((path) => (
        <div
          key={path}
          role="tab"
          tabIndex={0}
          aria-selected={path === active}
          aria-keyshortcuts="Delete"
          title={path}
          className={"ide-tab" + (path === active ? " is-active" : "")}
          onClick={() => onPick(path)}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " ") onPick(path);
            else if (e.key === "Delete") {
              e.preventDefault();
              onClose(path);
            }
          }}
          onAuxClick={(e) => {
            if (e.button === 1) {
              e.preventDefault();
              onClose(path);
            }
          }}
        >
          <FileBadge path={path} />
          <span className="ide-tab-name">{fileNameOf(path)}</span>
          {review.has(path) && <span className="ide-tab-review">изменения</span>}
          <span
            className={"ide-tab-close" + (dirty(path) ? " is-dirty" : "")}
            title="Закрыть вкладку"
            aria-hidden="true"
            onClick={(e) => {
              e.stopPropagation();
              onClose(path);
            }}
          >
            {dirty(path) ? "●" : "×"}
          </span>
        </div>
      ))}
    </div>
  );
}

export interface ReviewProps {
  path: string;
  before: ProjectFile;
  after: ProjectFile;
  onReject: () => void;
  onAccept: () => void;
  /** With a linked folder: accept and write the new version to disk. */
  onAcceptWrite?: () => void;
}

export function ReviewView({ before, after, onReject, onAccept, onAcceptWrite }: ReviewProps) {
  const lines = useMemo(() => lineDiff(before.content, after.content), [before, after]);
  return (
    <div className="ide-review" role="region" aria-label="Изменения от модели">
      <div className="ide-review-head">
        <h3>{"Изменения от модели: v" + before.version + " → v" + after.version}</h3>
        <div className="ide-review-actions">
          <button type="button" className="ide-btn" onClick={onReject}>
            Отклонить
          </button>
          {onAcceptWrite && (
            <button
              type="button"
              className="ide-btn"
              title="Записать новую версию в файл на диске"
              onClick={onAcceptWrite}
            >
              Принять и записать в папку
            </button>
          )}
          <button type="button" className="ide-btn ide-btn-primary" onClick={onAccept}>
            Принять
          </button>
        </div>
      </div>
      {/* Focusable, so that the lines of a long change scroll by keyboard too. */}
      <pre className="ide-diff" tabIndex={0}>
        {lines.map((l, i) => (
          <div
            key={i}
            className={l.t === "+" ? "ide-diff-add" : l.t === "-" ? "ide-diff-del" : "ide-diff-same"}
          >
            <span className="ide-diff-sign">{l.t === "=" ? " " : l.t}</span>
            {l.s || " "}
          </div>
        ))}
      </pre>
    </div>
  );
}

const KEYS: ReadonlyArray<[string, string]> = [
  ["Ctrl+P", "Открыть файл"],
  ["Ctrl+L", "Выделенный код - в чат"],
  ["Ctrl+S", "Сохранить правку для модели"],
  ["Ctrl+Shift+F", "Поиск по файлам"],
  ["Ctrl+J", "Панель вывода"],
];

const keyCap = (part: string) => (isMac ? (part === "Ctrl" ? "⌘" : part === "Shift" ? "⇧" : part) : part);

export function Welcome({
  hasPaths,
  onFolder,
  onClone,
}: {
  hasPaths: boolean;
  onFolder: () => void;
  onClone: () => void;
}) {
  return (
    <div className="ide-welcome">
      <h2>Квелт Код</h2>
      <p>
        {hasPaths
          ? "Выберите файл слева или попросите ассистента что-нибудь поправить."
          : "Откройте папку, клонируйте репозиторий или опишите задачу ассистенту справа."}
      </p>
      {!hasPaths && (
        <div className="ide-welcome-actions">
          <button type="button" className="ide-btn ide-btn-primary" onClick={onFolder}>
            Открыть папку
          </button>
          <button type="button" className="ide-btn" onClick={onClone}>
            Клонировать репозиторий
          </button>
        </div>
      )}
      <dl className="ide-keys">
        {KEYS.map(([keys, what]) => (
          <div key={keys} className="ide-key-row">
            <dt>
              {keys.split("+").map((k) => (
                <kbd key={k}>{keyCap(k)}</kbd>
              ))}
            </dt>
            <dd>{what}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}
