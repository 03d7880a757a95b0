// The media library ("Медиатека"): everything the user created or uploaded, newest first, in
// pages, by type; pictures in a viewer, audio played in place, any item saved, opened where it was
// made, or (a service picture) handed to a new request.
import { useCallback, useEffect, useRef, useState } from "react";
import { Dialog } from "../../core/ui/kit/Dialog";
import { AudioPlayer } from "../../chat";
import { showToast } from "../../core/events";
import { absoluteUrl } from "../../core/service/origins";
import { openUrlFile, saveUrlAs } from "../../core/service/transfers";
import type { Attachment } from "../../core/types";
import type { HostedViewProps } from "../../core/ui/AppView";
import { EmptyState } from "../../core/ui/EmptyState";
import { Icon } from "../../core/ui/icons";
import type { StudioMedia, VideoTab } from "../../core/ui/navigation";
import { ViewHeader } from "../../core/ui/ViewHeader";
import {
  EMPTY_TEXTS,
  LIBRARY_TABS,
  START_BUTTONS,
  isServicePicture,
  itemName,
  libraryDate,
  libraryFileName,
  librarySize,
  storeTab,
  storedTab,
  toolLink,
  type LibraryItem,
  type LibraryTab,
  VIDEO_TABS,
} from "./library";
import { loadLibraryPage } from "../service";
import { userText } from "../../core/text/errors";

export interface MediaLibraryProps {
  onOpen: (chatId: string) => void;
  onAsk: (attachment: Attachment) => void;
  onStudio: (kind: StudioMedia | "video") => void;
  onTool: (tab: string, job?: string) => void;
}

export const OPEN_FAILED_TEXT = "Не получилось открыть";

interface Listing {
  items: LibraryItem[] | null;
  next: string | null;
  loading: boolean;
  error: unknown;
}

async function saveItem(item: LibraryItem): Promise<void> {
  try {
    if (await saveUrlAs(absoluteUrl(item.url), libraryFileName(item))) showToast("Сохранено");
  } catch (e) {
    showToast(e instanceof Error ? e.message : e);
  }
}

const attachmentOf = (item: LibraryItem): Attachment => ({
  name: item.title || "картинка.png",
  type: item.mime || "image/png",
  url: item.url,
  size: item.size || 0,
});

export function MediaLibrary({ onOpen, onAsk, onStudio, onTool }: MediaLibraryProps) {
  const [tab, setTab] = useState<LibraryTab>(storedTab);
  const [list, setList] = useState<Listing>({ items: null, next: null, loading: true, error: null });
  const [viewing, setViewing] = useState<LibraryItem | null>(null);
  const loadNo = useRef(0);
  const tabRef = useRef(tab);
  tabRef.current = tab;

  const load = useCallback(async (forTab: LibraryTab, cursor: string | null) => {
    const mine = ++loadNo.current;
    setList((l) => ({ ...l, loading: true, error: null }));
    try {
      const { items, next } = await loadLibraryPage(forTab, cursor);
      if (mine !== loadNo.current) return;
      setList((l) => ({
        items: cursor && l.items ? [...l.items, ...items] : items,
        next,
        loading: false,
        error: null,
      }));
    } catch (e) {
      if (mine !== loadNo.current) return;
      setList((l) => ({ ...l, items: l.items ?? [], loading: false, error: e }));
    }
  }, []);

  useEffect(() => void load(tabRef.current, null), [load]);

  const changeTab = (t: LibraryTab) => {
    if (t === tab) return;
    setTab(t);
    storeTab(t);
    setList({ items: null, next: null, loading: true, error: null });
    void load(t, null);
  };

  const refresh = () => {
    setList({ items: null, next: null, loading: true, error: null });
    void load(tab, null);
  };

  const open = (item: LibraryItem) => {
    if (item.source === "chat" && item.chatId) {
      onOpen(item.chatId);
      return;
    }
    const link = toolLink(item.href);
    if (link && VIDEO_TABS.has(link.tab)) onTool(link.tab, link.job);
    else showToast(OPEN_FAILED_TEXT);
  };

  const items = list.items;
  const start = START_BUTTONS[tab];

  return (
    <div className="view library-view">
      <ViewHeader title="Медиатека" sub="Всё, что вы создали и загрузили" nested>
        <button type="button" className="ghost" disabled={list.loading} onClick={refresh} title="Обновить">
          <Icon name="refresh" size={15} />
          Обновить
        </button>
      </ViewHeader>
      <div className="library-body">
        <p className="library-lead">
          Картинки, видео, музыка, озвучка и файлы из всех чатов и видеоинструментов - новые сверху.
        </p>
        <div className="library-tabs" role="tablist" aria-label="Что показать">
          {LIBRARY_TABS.map(([value, label]) => (
            <button
              key={value || "all"}
              type="button"
              role="tab"
              aria-selected={tab === value}
              onClick={() => changeTab(value)}
            >
              {label}
            </button>
          ))}
        </div>
        {!!list.error && (
          <div className="library-error" role="alert">
            <span>{userText(list.error)}</span>
            <button
              type="button"
              className="st-act"
              onClick={() => void load(tab, items && items.length > 0 ? list.next : null)}
            >
              Повторить
            </button>
          </div>
        )}
        {items === null ? (
          <div className="library-grid" aria-busy="true">
            {Array.from({ length: 8 }, (_, i) => (
              <div key={i} className="library-card placeholder" aria-hidden="true" />
            ))}
          </div>
        ) : items.length === 0 && !list.error ? (
          <EmptyState icon="images" title="Пока пусто" text={EMPTY_TEXTS[tab]}>
            {start && (
              <button type="button" className="primary" onClick={() => onStudio(start[0])}>
                {start[1]}
              </button>
            )}
          </EmptyState>
        ) : (
          <>
            <div className="library-grid">
              {items.map((item) => (
                <LibraryCard
                  key={item.id}
                  item={item}
                  onView={() => setViewing(item)}
                  onOpen={() => open(item)}
                  onAsk={() => onAsk(attachmentOf(item))}
                />
              ))}
            </div>
            {list.next && items.length > 0 && (
              <button
                type="button"
                className="library-more"
                disabled={list.loading}
                onClick={() => void load(tab, list.next)}
              >
                {list.loading ? "Загружаю…" : "Показать ещё"}
              </button>
            )}
          </>
        )}
      </div>
      {viewing && (
        <LibraryViewer
          item={viewing}
          onClose={() => setViewing(null)}
          onOpen={() => {
            setViewing(null);
            open(viewing);
          }}
          onAsk={() => {
            setViewing(null);
            onAsk(attachmentOf(viewing));
          }}
        />
      )}
    </div>
  );
}

function fileBadge(item: LibraryItem): string {
  const source = item.title || item.url.split("?")[0];
  const m = /\.([A-Za-z0-9]{1,5})$/.exec(source);
  return m ? m[1].toUpperCase() : "ФАЙЛ";
}

function LibraryCard({
  item,
  onView,
  onOpen,
  onAsk,
}: {
  item: LibraryItem;
  onView: () => void;
  onOpen: () => void;
  onAsk: () => void;
}) {
  const name = itemName(item);
  const url = absoluteUrl(item.url);
  const fromChat = item.source === "chat" && !!item.chatId;
  if (item.type === "audio") {
    return (
      <article className="library-card audio">
        <AudioPlayer
          compact
          src={url}
          title={name}
          cover={item.cover ? absoluteUrl(item.cover) : undefined}
          meta={[libraryDate(item.created_at), item.chatTitle].filter(Boolean).join(" · ")}
          actions={
            <>
              <button type="button" className="st-act" onClick={() => void saveItem(item)}>
                Сохранить как…
              </button>
              <button type="button" className="st-act" onClick={onOpen}>
                Открыть чат
              </button>
            </>
          }
        />
      </article>
    );
  }
  let preview;
  if (item.type === "image") {
    preview = (
      <button type="button" className="library-pic" aria-label={"Открыть картинку: " + name} onClick={onView}>
        <img src={absoluteUrl(item.cover || item.url)} alt="" loading="lazy" />
      </button>
    );
  } else if (item.type === "video") {
    preview = (
      <video
        className="library-pic"
        src={url + "#t=0.1"}
        poster={item.cover ? absoluteUrl(item.cover) : undefined}
        controls
        preload="metadata"
      />
    );
  } else {
    preview = (
      <button
        type="button"
        className="library-pic library-file"
        title="Открыть в программе по умолчанию"
        onClick={() => openUrlFile(url, libraryFileName(item)).catch(showToast)}
      >
        {item.cover ? (
          <img src={absoluteUrl(item.cover)} alt="" loading="lazy" />
        ) : (
          <span className="library-ext">
            <Icon name="file" size={26} />
            {fileBadge(item)}
          </span>
        )}
      </button>
    );
  }
  return (
    <article className={"library-card " + item.type}>
      {preview}
      <div className="library-caption">
        <strong className="library-name" title={name}>
          {name}
        </strong>
        <span className="library-meta">
          {[
            libraryDate(item.created_at),
            item.origin === "uploaded" ? "загружено" : "",
            item.type === "file" && item.size ? librarySize(item.size) : "",
          ]
            .filter(Boolean)
            .join(" · ")}
        </span>
        <div className="library-acts">
          <button type="button" className="st-act" title="Сохранить как…" onClick={() => void saveItem(item)}>
            Сохранить
          </button>
          <button
            type="button"
            className="st-act"
            title={fromChat ? `Открыть чат «${item.chatTitle ?? ""}»` : "Открыть: " + (item.chatTitle ?? "")}
            onClick={onOpen}
          >
            {fromChat ? "Чат" : "Открыть"}
          </button>
          {isServicePicture(item) && (
            <button type="button" className="st-act" title="Новый запрос с этой картинкой" onClick={onAsk}>
              В запрос
            </button>
          )}
        </div>
      </div>
    </article>
  );
}

function LibraryViewer({
  item,
  onClose,
  onOpen,
  onAsk,
}: {
  item: LibraryItem;
  onClose: () => void;
  onOpen: () => void;
  onAsk: () => void;
}) {
  const fromChat = item.source === "chat" && !!item.chatId;
  return (
    <Dialog
      label={itemName(item)}
      className="st-viewer library-viewer"
      backdrop="st-viewer-overlay"
      onClose={onClose}
    >
      <div className="st-viewer-stage">
        <img src={absoluteUrl(item.cover || item.url)} alt={itemName(item)} />
      </div>
      <aside className="st-viewer-side">
        <p className="st-viewer-prompt">{itemName(item)}</p>
        <p className="st-viewer-meta">
          {[libraryDate(item.created_at), item.chatTitle].filter(Boolean).join(" · ")}
        </p>
        <div className="st-next">
          <button type="button" className="st-nextstep" onClick={() => void saveItem(item)}>
            <strong>Сохранить как…</strong>
          </button>
          {isServicePicture(item) && (
            <button type="button" className="st-nextstep" onClick={onAsk}>
              <strong>В новый запрос</strong>
            </button>
          )}
          <button type="button" className="st-nextstep" onClick={onOpen}>
            <strong>{fromChat ? "Открыть чат" : "Открыть"}</strong>
          </button>
        </div>
        <button type="button" className="st-viewer-close" onClick={onClose}>
          Закрыть
        </button>
      </aside>
    </Dialog>
  );
}

/** The media library as the main shell hosts it. */
export function LibraryScreen({ onOpen, onAsk, onGo, onTool }: HostedViewProps) {
  return (
    <MediaLibrary
      onOpen={onOpen}
      onAsk={onAsk}
      onStudio={(kind) => onGo(kind)}
      onTool={(tab, job) => onTool(tab as VideoTab, job)}
    />
  );
}
