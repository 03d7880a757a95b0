// The command palette (Ctrl+K): one input that finds chats, locally and by the service's full-text
// search from two characters on, asks a new question, or runs one of the shell's commands.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { Icon, type IconName } from "./icons";
import { searchChats, useAppState } from "../state/state";
import type { ChatSummary } from "../types";
import { setPendingHit, snippetHit, type SearchSnippet } from "../state/searchHit";
import { chatIcon } from "./ChatSidebar";
import { Dialog } from "./kit/Dialog";

export const SEARCH_DEBOUNCE_MS = 200;
const MAX_CHATS = 8;

export interface PaletteCommand {
  id: string;
  text: string;
  icon: IconName;
}

export const PALETTE_COMMANDS: readonly PaletteCommand[] = [
  { id: "new-chat", text: "Новый чат", icon: "plus" },
  { id: "studio-image", text: "Студия: картинки", icon: "image" },
  { id: "studio-music", text: "Студия: музыка", icon: "music" },
  { id: "studio-voice", text: "Студия: озвучка", icon: "wave" },
  { id: "code", text: "Код: новый проект", icon: "code" },
  { id: "projects", text: "Проекты", icon: "folder" },
  { id: "video", text: "Видео: студия, режиссёр, нарезка, дубляж", icon: "video" },
  { id: "video-my", text: "Видео: мои видео", icon: "video" },
  { id: "video-director", text: "Режиссёр: ролик по сценарию", icon: "video" },
  { id: "video-clips", text: "Нарезка на Reels и Shorts", icon: "crop" },
  { id: "video-dub", text: "Дубляж видео на другой язык", icon: "swap" },
  { id: "video-series", text: "Сериалы: мини-сериалы с одними героями", icon: "squares" },
  { id: "heroes", text: "Герои: одинаковые в картинках и роликах", icon: "user" },
  { id: "media", text: "Медиатека: всё созданное и загруженное", icon: "images" },
  { id: "assistants", text: "Ассистенты: каталог и свои", icon: "robot" },
  { id: "library", text: "Шаблоны запросов", icon: "bookmark" },
  { id: "solve", text: "Решить задачу по фото", icon: "target" },
  { id: "docs", text: "Документы по шаблону: договор, счёт, акт", icon: "document" },
  { id: "notes", text: "Заметки", icon: "edit" },
  { id: "tasks", text: "Задачи по расписанию", icon: "clock" },
  { id: "transcribe", text: "Расшифровка встречи", icon: "micAlt" },
  { id: "voice", text: "Голосовой режим", icon: "mic" },
  { id: "screenshot", text: "Снимок экрана в чат", icon: "monitor" },
  { id: "chat-window", text: "Открыть чат в отдельном окне", icon: "openNew" },
  { id: "arena", text: "Арена: сравнить модели вслепую", icon: "columns" },
  { id: "slides", text: "Слайды: презентация по теме", icon: "squares" },
  { id: "track", text: "Трек под ключ: песня, обложка, клип", icon: "music" },
  { id: "settings", text: "Настройки", icon: "settings" },
];

/** A search result of the service: a chat, and where its text matched. */
export type FoundChat = ChatSummary & { hit?: string; snippet?: SearchSnippet };

export type PaletteItem =
  | { type: "ask"; text: string }
  | { type: "chat"; chat: FoundChat }
  | { type: "cmd"; command: PaletteCommand };

export function paletteItems(
  query: string,
  chats: readonly ChatSummary[],
  results: readonly FoundChat[] | null,
): PaletteItem[] {
  const q = query.trim();
  const needle = q.toLowerCase();
  const items: PaletteItem[] = [];
  if (q) items.push({ type: "ask", text: q });
  const found = results ?? chats.filter((c) => (c.title || "").toLowerCase().includes(needle));
  for (const chat of found.slice(0, MAX_CHATS)) items.push({ type: "chat", chat });
  for (const command of PALETTE_COMMANDS)
    if (command.text.toLowerCase().includes(needle)) items.push({ type: "cmd", command });
  return items;
}

/** The excerpt with its matched part in a mark element; the text is never read as HTML. */
export function Snippet({ snippet }: { snippet: SearchSnippet }) {
  const text = String(snippet.text ?? "");
  const at = Math.min(text.length, Math.max(0, Math.floor(Number(snippet.at) || 0)));
  const len = Math.max(0, Math.floor(Number(snippet.len) || 0));
  return (
    <span className="pal-snippet">
      {text.slice(0, at)}
      <mark>{text.slice(at, at + len)}</mark>
      {text.slice(at + len)}
    </span>
  );
}

export interface CommandPaletteProps {
  onClose: () => void;
  onOpen: (chatId: string) => void;
  onAsk: (text: string) => void;
  onCmd: (action: string) => void;
}

export function CommandPalette({ onClose, onOpen, onAsk, onCmd }: CommandPaletteProps) {
  const chats = useAppState((s) => s.chats);
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<FoundChat[] | null>(null);
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => input.current?.focus(), []);

  // The service's search, 200 ms after the query last changed. A reply that comes after the query
  // changed again (or the palette closed) belongs to an old query and is dropped.
  useEffect(() => {
    const q = query.trim();
    if (q.length < 2) {
      setResults(null);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      void searchChats(q).then((found) => {
        if (current) setResults(found as FoundChat[]);
      });
    }, SEARCH_DEBOUNCE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query]);

  const items = useMemo(() => paletteItems(query, chats, results), [query, chats, results]);

  useEffect(() => {
    list.current
      ?.querySelector<HTMLElement>(`[data-index="${active}"]`)
      ?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const run = (item: PaletteItem) => {
    onClose();
    if (item.type === "ask") onAsk(item.text);
    else if (item.type === "cmd") onCmd(item.command.id);
    else {
      const { chat } = item;
      if (chat.hit) setPendingHit(chat.id, chat.hit, snippetHit(chat.snippet));
      onOpen(chat.id);
    }
  };

  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setActive((i) => Math.min(i + 1, items.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setActive((i) => Math.max(i - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const item = items[active];
      if (item) run(item);
      else onClose();
    }
  };

  let chatsHeading = false;
  let cmdsHeading = false;
  return (
    <Dialog
      label="Поиск и команды"
      className="palette"
      backdrop="modal-backdrop palette-backdrop"
      onClose={onClose}
    >
      <div className="pal-input">
        <Icon name="search" size={18} />
        <input
          ref={input}
          type="text"
          role="combobox"
          aria-expanded="true"
          aria-controls="pal-list"
          aria-activedescendant={items[active] ? "pal-" + active : undefined}
          placeholder="Найти чат или спросить…"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
        <kbd>Esc</kbd>
      </div>
      <div className="pal-list" id="pal-list" role="listbox" ref={list}>
        {items.map((item, i) => {
          let heading = null;
          if (item.type === "chat" && !chatsHeading) {
            chatsHeading = true;
            heading = <div className="pal-heading">Чаты</div>;
          } else if (item.type === "cmd" && !cmdsHeading) {
            cmdsHeading = true;
            heading = <div className="pal-heading">Команды</div>;
          }
          return (
            <div key={itemKey(item)}>
              {heading}
              <div
                id={"pal-" + i}
                data-index={i}
                role="option"
                aria-selected={i === active}
                className={"pal-item" + (i === active ? " active" : "")}
                onMouseMove={() => i !== active && setActive(i)}
                onClick={() => run(item)}
              >
                <ItemBody item={item} />
              </div>
            </div>
          );
        })}
        {items.length === 0 && <div className="pal-empty">Ничего не нашлось</div>}
      </div>
    </Dialog>
  );
}

function itemKey(item: PaletteItem): string {
  if (item.type === "ask") return "ask";
  if (item.type === "chat") return "chat:" + item.chat.id;
  return "cmd:" + item.command.id;
}

function ItemBody({ item }: { item: PaletteItem }) {
  if (item.type === "ask") {
    return (
      <>
        <span className="pal-icon accent">
          <Icon name="sparkle" size={16} />
        </span>
        <span className="pal-text">Спросить: «{item.text}»</span>
      </>
    );
  }
  if (item.type === "cmd") {
    return (
      <>
        <span className="pal-icon">
          <Icon name={item.command.icon} size={16} />
        </span>
        <span className="pal-text">{item.command.text}</span>
      </>
    );
  }
  const icon = chatIcon(item.chat);
  return (
    <>
      <span className="pal-icon" style={icon?.color ? { color: icon.color } : undefined}>
        <Icon name={icon?.name ?? "chat"} size={16} />
      </span>
      <span className="pal-text">
        <span className="pal-title">{item.chat.title || "Без названия"}</span>
        {item.chat.snippet && <Snippet snippet={item.chat.snippet} />}
      </span>
    </>
  );
}
