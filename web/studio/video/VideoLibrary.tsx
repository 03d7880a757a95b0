// "Мои видео": every video of the user from every source (studio, director, clips, dubbing) in one
// list with its state, a player, downloads and a way back to where it was made.
import { memo, useEffect, useRef, useState } from "react";
import { ToggleChip } from "../../core/ui/kit/Chip";
import { Dialog } from "../../core/ui/kit/Dialog";
import { showToast } from "../../core/events";
import type { Clock } from "../../core/service/clock";
import { usePoll } from "../../core/service/query";
import { absoluteUrl, WEB } from "../../core/service/origins";
import { openAuthed } from "../../core/service/auth";
import { openUrlFile, saveFile } from "../../core/service/transfers";
import { useAppState } from "../../core/state/state";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import { SAFE_CHAT_ID } from "../studioKit";
import { loadVideoLibrary, type VideoLibraryItem, type VideoSource } from "../service";
import { formatDateTime } from "../toolText";

export type { VideoLibraryItem, VideoSource };

export const RELOAD_MS = 8000;
export const OPEN_FAILED_TEXT = "Не получилось открыть";

export const SOURCES: readonly (readonly ["all" | VideoSource, string])[] = [
  ["all", "Все"],
  ["studio", "Студия"],
  ["director", "Режиссёр"],
  ["clips", "Нарезка"],
  ["dub", "Дубляж"],
];

const STATUS_TEXTS: Record<VideoLibraryItem["status"], string> = {
  done: "Готово",
  running: "В работе",
  error: "Не получилось",
  draft: "Черновик сценария",
};

/** The status line of an item: "В работе · 43%" for a running one with a progress. */
export function statusText(item: VideoLibraryItem): string {
  const text = STATUS_TEXTS[item.status] ?? "";
  return item.status === "running" && typeof item.progress === "number"
    ? `${text} · ${Math.round(item.progress)}%`
    : text;
}

/** The save name of an item without its extension. */
export function videoFileName(title: string): string {
  const name = Array.from(
    title
      .replace(/[\\/:*?"<>|\r\n]/g, " ")
      .replace(/ +/g, " ")
      .trim(),
  )
    .slice(0, 60)
    .join("")
    .trim();
  return name || "Видео Квелт";
}

export function saveNameOf(item: VideoLibraryItem): string {
  return videoFileName(item.title) + (item.download?.startsWith("/api/tools/") ? ".zip" : ".mp4");
}

/** The filter's buttons: "Все" and each source that has items, with counts. */
export function filterButtons(
  items: VideoLibraryItem[],
): { id: "all" | VideoSource; label: string; count: number }[] {
  return SOURCES.map(([id, label]) => ({
    id,
    label,
    count: id === "all" ? items.length : items.filter((i) => i.source === id).length,
  })).filter((b) => b.id === "all" || b.count > 0);
}

/**
 * The path of a link into the web app: a path that begins with a single "/", or an address on the
 * web-app origin cut to its path. Anything else is null and is never opened.
 */
export function appPath(href: string | undefined, web: string = WEB): string | null {
  if (!href) return null;
  if (href.startsWith("/") && !href.startsWith("//") && !href.startsWith("/\\")) return href;
  try {
    const u = new URL(href);
    if (u.origin !== new URL(web).origin) return null;
    return u.pathname + u.search + u.hash;
  } catch {
    return null;
  }
}

export type OpenAction =
  | { kind: "chat"; chatId: string }
  | { kind: "tool"; source: VideoSource; jobId: string }
  | { kind: "web"; path: string }
  | { kind: "fail" };

/** What opening an item does; ids from the link are used only when they are plain ids. */
export function openActionOf(item: VideoLibraryItem, web: string = WEB): OpenAction {
  const path = item.href ? appPath(item.href, web) : null;
  if (item.href && !path) return { kind: "fail" };
  const params = path ? new URL(path, "https://x.invalid").searchParams : new URLSearchParams();
  const safe = (v: string | null) => (v !== null && SAFE_CHAT_ID.test(v) ? v : null);
  if (item.source === "studio") {
    const chat = params.get("chat");
    if (chat !== null) {
      const id = safe(chat);
      return id ? { kind: "chat", chatId: id } : { kind: "fail" };
    }
    return path ? { kind: "web", path } : { kind: "fail" };
  }
  const job = params.get("job");
  const id = job !== null ? safe(job) : safe(item.id);
  return id ? { kind: "tool", source: item.source, jobId: id } : { kind: "fail" };
}

export interface VideoLibraryProps {
  onCreate: () => void;
  onOpenChat: (chatId: string) => void;
  onOpenTool: (source: VideoSource, jobId: string) => void;
  /** Times the reloads (tests pass a manual clock). */
  clock?: Clock;
}

async function saveItem(item: VideoLibraryItem): Promise<void> {
  if (!item.download) return;
  try {
    if (await saveFile(item.download, saveNameOf(item))) showToast("Сохранено");
  } catch (e) {
    showToast(e instanceof Error ? e.message : e);
  }
}

interface ItemProps {
  item: VideoLibraryItem;
  onPlay: (item: VideoLibraryItem) => void;
  onOpen: (item: VideoLibraryItem) => void;
}

const LibraryItem = memo(function LibraryItem({ item, onPlay, onOpen }: ItemProps) {
  const playable = item.status === "done" && !!item.video;
  const label = (item.video ? "Смотреть: " : "Открыть: ") + item.title;
  return (
    <li className="vl-item">
      <button
        type="button"
        className="vl-pic"
        aria-label={label}
        onClick={() => (playable ? onPlay(item) : onOpen(item))}
      >
        {item.poster ? (
          <img src={absoluteUrl(item.poster)} alt="" loading="lazy" />
        ) : item.video ? (
          <video src={absoluteUrl(item.video) + "#t=0.5"} muted preload="metadata" />
        ) : (
          <Icon name="video" size={28} />
        )}
        {playable && (
          <span className="vl-play" aria-hidden="true">
            <Icon name="play" size={18} />
          </span>
        )}
        {item.source === "clips" && (item.count ?? 0) > 1 && (
          <span className="vl-count">{item.count} клипов</span>
        )}
      </button>
      <div className="vl-body">
        <strong title={item.title}>{item.title}</strong>
        <small>
          <span className={"vl-mark " + item.status} aria-hidden="true" />
          {statusText(item)}
          {item.sub ? " · " + item.sub : ""} · {formatDateTime(item.created_at)}
        </small>
        {item.error && <p className="vl-error">{item.error}</p>}
        <div className="vt-actions">
          {item.download && (
            <button type="button" onClick={() => void saveItem(item)}>
              {item.source === "clips" ? "Все (zip)" : "Сохранить"}
            </button>
          )}
          <button type="button" onClick={() => onOpen(item)}>
            {item.source === "studio" ? "В студии" : "Открыть"}
          </button>
        </div>
      </div>
    </li>
  );
});

function Player({
  item,
  onClose,
  onOpen,
}: {
  item: VideoLibraryItem;
  onClose: () => void;
  onOpen: (item: VideoLibraryItem) => void;
}) {
  const inPlayer = async () => {
    try {
      await openUrlFile(absoluteUrl(item.video ?? ""), videoFileName(item.title) + ".mp4");
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
    }
  };
  return (
    <Dialog label={item.title} className="vl-player" backdrop="vl-backdrop" onClose={onClose}>
      <video
        src={absoluteUrl(item.video ?? "")}
        poster={item.poster ? absoluteUrl(item.poster) : undefined}
        controls
        autoPlay
      />
      <strong>{item.title}</strong>
      <div className="vt-actions">
        {item.download && (
          <button type="button" onClick={() => void saveItem(item)}>
            Сохранить
          </button>
        )}
        <button type="button" onClick={() => void inPlayer()}>
          В плеере
        </button>
        <button
          type="button"
          onClick={() => {
            onClose();
            onOpen(item);
          }}
        >
          {item.source === "studio" ? "В студии" : "Открыть"}
        </button>
        <button type="button" className="vl-close" aria-label="Закрыть" onClick={onClose}>
          <Icon name="close" size={16} />
        </button>
      </div>
    </Dialog>
  );
}

export function VideoLibrary({ onCreate, onOpenChat, onOpenTool, clock }: VideoLibraryProps) {
  const [filter, setFilter] = useState<"all" | VideoSource>("all");
  const [playing, setPlaying] = useState<VideoLibraryItem | null>(null);
  const guest = useAppState((s) => !s.me?.user || !!s.me.user.guest);

  // The list, asked again every 8 s while something in it is still being made.
  const poll = usePoll(["video-library"], ({ signal }) => loadVideoLibrary(signal), {
    everyMs: RELOAD_MS,
    while: (list) => !!list?.some((i) => i.status === "running"),
    clock,
  });
  const items = poll.data ?? (poll.error ? [] : null);
  // A failing list says so once, not at every reload, until it loads again.
  const failing = useRef(false);
  useEffect(() => {
    if (!poll.error) {
      if (poll.data) failing.current = false;
      return;
    }
    if (failing.current) return;
    failing.current = true;
    showToast(poll.error);
  }, [poll.error, poll.data]);

  const actions = useRef({ onOpenChat, onOpenTool });
  actions.current = { onOpenChat, onOpenTool };
  const open = useRef((item: VideoLibraryItem) => {
    const a = openActionOf(item);
    if (a.kind === "chat") actions.current.onOpenChat(a.chatId);
    else if (a.kind === "tool") actions.current.onOpenTool(a.source, a.jobId);
    else if (a.kind === "web")
      openAuthed(a.path).catch((e: unknown) => showToast(e instanceof Error ? e.message : e));
    else showToast(OPEN_FAILED_TEXT);
  }).current;
  const play = useRef((item: VideoLibraryItem) => setPlaying(item)).current;

  if (items === null) {
    return (
      <div className="vt-page vl-page">
        <div className="vl-loading">
          <span className="spinner" aria-label="Загружаю" />
        </div>
      </div>
    );
  }
  // A filter whose items are all gone falls back to "Все", so the list never hides behind it.
  const source = filter !== "all" && items.some((i) => i.source === filter) ? filter : "all";
  const shown = source === "all" ? items : items.filter((i) => i.source === source);
  return (
    <div className="vt-page vl-page">
      {shown.length === 0 ? (
        <EmptyState
          icon="video"
          title="Здесь будут все ваши видео"
          text={
            guest
              ? "Лента видео - после входа по почте: ролики из студии, работы «Режиссёра», клипы из «Нарезки» и дубляж."
              : "Ролики из студии, работы «Режиссёра», клипы из «Нарезки» и дубляж - одной лентой, со статусом и сохранением."
          }
        >
          <button type="button" className="primary" onClick={onCreate}>
            Создать первое видео
          </button>
        </EmptyState>
      ) : (
        <>
          <div className="vl-filter" role="group" aria-label="Откуда видео">
            {filterButtons(items).map((b) => (
              <ToggleChip key={b.id} on={b.id === source} onToggle={() => setFilter(b.id)}>
                {b.label} <span>{b.count}</span>
              </ToggleChip>
            ))}
          </div>
          <ul className="vl-list">
            {shown.map((item) => (
              <LibraryItem key={item.source + ":" + item.id} item={item} onPlay={play} onOpen={open} />
            ))}
          </ul>
        </>
      )}
      {playing && <Player item={playing} onClose={() => setPlaying(null)} onOpen={open} />}
    </div>
  );
}
