// The chat history beside the chat view: pinned chats, day groups, pinning, renaming, a window of
// its own, multiple selection and deletion. List changes show at once; a failure reloads the list.
import { useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { api } from "../service/api";
import { askConfirm, openChatWindow, showNativeMenu } from "../desktop";
import { isMac } from "../host/transport";
import type { MenuItem, ChatSummary } from "../types";
import { FALLBACK_COLOR, modelsById } from "../catalog";
import { showToast } from "../events";
import { DRAG_REGION_ATTR } from "../guards";
import { Icon, type IconName } from "./icons";
import { refreshChats, updateChats, useAppState } from "../state/state";
import type { ViewKind } from "./navigation";
import { modifierText } from "./pageKeys";
import { PAGE_ROWS, sidebarList } from "./sidebarModel";
import { IconButton } from "./kit/IconButton";

export interface ChatSidebarProps {
  current: string | null;
  view: ViewKind;
  onOpen: (chatId: string) => void;
  onNew: () => void;
  onSearch: () => void;
  onCmd: (action: string) => void;
}

const drag = { [DRAG_REGION_ATTR]: "" };
const MEDIA_ICONS: Record<string, IconName> = {
  video: "video",
  music: "music",
  voice: "wave",
  image: "image",
};
const HIGHLIGHT_VIEWS = new Set<ViewKind>(["chat", "code", "sites", "studio"]);

/** The icon of a chat row and its colour, or null for a plain text chat. */
export function chatIcon(chat: ChatSummary): { name: IconName; color?: string } | null {
  if (chat.kind === "code") return { name: "code" };
  if (chat.kind === "site") return { name: "globe" };
  if (chat.private) return { name: "lock" };
  const model = modelsById[chat.model_id];
  const media = model && MEDIA_ICONS[model.kind];
  return media ? { name: media, color: model.color || FALLBACK_COLOR } : null;
}

/** Whether "Открыть в отдельном окне" applies: a plain chat of a text model (an unknown model counts). */
export function opensInWindow(chat: ChatSummary): boolean {
  if (chat.kind === "code" || chat.kind === "site") return false;
  const model = modelsById[chat.model_id];
  return !model || model.kind === "text";
}

export async function deleteChats(
  ids: string[],
  current: string | null,
  onNew: () => void,
): Promise<boolean> {
  if (ids.length === 0) return false;
  const question = ids.length === 1 ? "Удалить чат?" : `Удалить чатов: ${ids.length}?`;
  if (!(await askConfirm(question, { danger: true, ok: "Удалить" }))) return false;
  const gone = new Set(ids);
  updateChats((chats) => chats.filter((c) => !gone.has(c.id)));
  if (current && gone.has(current)) onNew();
  try {
    await api("/api/chats", { method: "POST", body: { action: "delete", ids } });
  } catch (e) {
    showToast(e);
    void refreshChats();
  }
  return true;
}

export function ChatSidebar({ current, view, onOpen, onNew, onSearch, onCmd }: ChatSidebarProps) {
  const chats = useAppState((s) => s.chats);
  const [shown, setShown] = useState(PAGE_ROWS);
  const [renaming, setRenaming] = useState<{ id: string; title: string } | null>(null);
  const [selection, setSelection] = useState<Set<string> | null>(null);
  const list = useMemo(() => sidebarList(chats, shown, new Date()), [chats, shown]);
  const mod = modifierText(isMac);

  const pin = async (chat: ChatSummary) => {
    const pinned = chat.pinned ? 0 : 1;
    updateChats((all) => all.map((c) => (c.id === chat.id ? { ...c, pinned } : c)));
    try {
      await api(`/api/chats/${encodeURIComponent(chat.id)}`, {
        method: "PATCH",
        body: { pinned: pinned === 1 },
      });
    } catch {
      void refreshChats();
    }
  };

  const commitRename = async (id: string, title: string) => {
    setRenaming(null);
    const clean = title.trim();
    const before = chats.find((c) => c.id === id);
    if (!clean || !before || clean === before.title) return;
    updateChats((all) => all.map((c) => (c.id === id ? { ...c, title: clean } : c)));
    try {
      await api(`/api/chats/${encodeURIComponent(id)}`, { method: "PATCH", body: { title: clean } });
    } catch {
      void refreshChats();
    }
  };

  const menu = (chat: ChatSummary, e: ReactMouseEvent) => {
    e.preventDefault();
    const items: MenuItem[] = [
      { id: "pin", text: chat.pinned ? "Открепить" : "Закрепить" },
      { id: "rename", text: "Переименовать" },
    ];
    if (opensInWindow(chat)) items.push({ id: "window", text: "Открыть в отдельном окне" });
    items.push({ id: "select", text: "Выбрать несколько" }, "-", {
      id: "delete",
      text: "Удалить",
      danger: true,
    });
    void showNativeMenu(
      items,
      (id) => {
        if (id === "pin") void pin(chat);
        else if (id === "rename") setRenaming({ id: chat.id, title: chat.title });
        else if (id === "window") void openChatWindow(chat.id, chat.title).catch(showToast);
        else if (id === "select") setSelection(new Set([chat.id]));
        else if (id === "delete") void deleteChats([chat.id], current, onNew);
      },
      { x: e.clientX, y: e.clientY },
    );
  };

  const toggleSelected = (id: string) =>
    setSelection((sel) => {
      const next = new Set(sel);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const row = (chat: ChatSummary) => {
    if (renaming?.id === chat.id) {
      return (
        <RenameField
          key={chat.id}
          title={renaming.title}
          onDone={(t) => void commitRename(chat.id, t)}
          onCancel={() => setRenaming(null)}
        />
      );
    }
    const icon = chatIcon(chat);
    const active = chat.id === current && HIGHLIGHT_VIEWS.has(view);
    const selected = selection?.has(chat.id) ?? false;
    return (
      <button
        key={chat.id}
        type="button"
        className={"side-row" + (active ? " active" : "") + (selected ? " selected" : "")}
        aria-current={active ? "page" : undefined}
        title={chat.title}
        onClick={() => (selection ? toggleSelected(chat.id) : onOpen(chat.id))}
        onContextMenu={(e) => menu(chat, e)}
      >
        {selection ? (
          <input type="checkbox" tabIndex={-1} readOnly checked={selected} aria-label="Выбрать" />
        ) : (
          icon && (
            <span className="side-row-icon" style={icon.color ? { color: icon.color } : undefined}>
              <Icon name={icon.name} size={15} />
            </span>
          )
        )}
        <span className="side-row-title">{chat.title || "Без названия"}</span>
      </button>
    );
  };

  return (
    <aside className="sidebar" aria-label="История чатов">
      <div className="side-head" {...drag}>
        <span className="side-title" {...drag}>
          Чаты
        </span>
        <IconButton
          label="Найти чат"
          hint={`Найти чат · ${mod}K`}
          icon="search"
          size={17}
          onClick={onSearch}
        />
        <IconButton label="Новый чат" hint={`Новый чат · ${mod}N`} icon="plus" size={17} onClick={onNew} />
        <IconButton
          label="Скрыть историю"
          hint={`Скрыть историю · ${mod}\\`}
          icon="sidebar"
          size={17}
          onClick={() => onCmd("sidebar")}
        />
      </div>
      {selection && (
        <div className="side-select">
          <span>Выбрано: {selection.size}</span>
          <button
            type="button"
            className="danger"
            disabled={selection.size === 0}
            onClick={async () => {
              await deleteChats([...selection], current, onNew);
              setSelection(null);
            }}
          >
            Удалить
          </button>
          <button type="button" onClick={() => setSelection(null)}>
            Готово
          </button>
        </div>
      )}
      <div className="side-list">
        {chats.length === 0 && <p className="side-empty">Здесь появятся ваши разговоры</p>}
        {list.pinned.length > 0 && (
          <section className="side-group">
            <h3>
              <Icon name="pin" size={12} /> Закреплённые
            </h3>
            {list.pinned.map(row)}
          </section>
        )}
        {list.runs.map((run, i) => (
          <section className="side-group" key={run.group + i}>
            <h3>{run.group}</h3>
            {run.chats.map(row)}
          </section>
        ))}
        {list.more > 0 && (
          <button type="button" className="ghost side-more" onClick={() => setShown((n) => n + PAGE_ROWS)}>
            Показать ещё ({list.more})
          </button>
        )}
      </div>
    </aside>
  );
}

function RenameField({
  title,
  onDone,
  onCancel,
}: {
  title: string;
  onDone: (title: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState(title);
  const ended = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    if (commit) onDone(value);
    else onCancel();
  };
  return (
    <input
      ref={input}
      className="side-rename"
      aria-label="Название чата"
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(true);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          finish(false);
        }
      }}
    />
  );
}
