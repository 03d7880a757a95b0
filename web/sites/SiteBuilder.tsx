// The site builder: a chat with a model on the left that writes the site's files, the live preview
// on the right with on-page editing and the files view, and side panels for the business data, the
// theme, leads, history and publishing. The site is a chat of the kind "site"; its files are always
// read out of the chat's messages.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { askConfirm, openExternal } from "../core/desktop";
import { showToast } from "../core/events";
import type { LocalFile } from "../core/files";
import { inDesktop } from "../core/host/transport";
import { api } from "../core/service/api";
import { ChatTurn } from "../core/service/turn";
import { userText } from "../core/text/errors";
import { upload } from "../core/service/transfers";
import { updateChats } from "../core/state/state";
import { Icon } from "../core/ui/icons";
import { NOT_BUILT_TEXT } from "../core/ui/AppView";
import type { Attachment, ChatMessage } from "../core/types";
import { readLayout, writeLayout, type SiteBuilderLayout } from "./layout";
import { buildPreviewDocument } from "./preview";
import { projectFiles, type ProjectFile } from "./projectFiles";
import { CONTINUE_PROMPT } from "./prompts";
import { SiteBizPanel } from "./SiteBizPanel";
import { SiteChat } from "./SiteChat";
import { SiteComposer } from "./SiteComposer";
import { SiteEditBar } from "./SiteEditBar";
import { SiteFilesView } from "./SiteFilesView";
import { SiteHistory } from "./SiteHistory";
import {
  EMPTY_META,
  HOST_POLL_MS,
  hostsPending,
  isStale,
  readMeta,
  readSite,
  siteLabel,
  siteState,
  type Site,
  type SiteMeta,
} from "./siteMeta";
import { PUBLISHED_TEXT, republishSite } from "./publish";
import { SiteLeadsPanel } from "./SiteLeadsPanel";
import { SitePublishPanel } from "./SitePublishPanel";
import { DEFAULT_SITE_MODEL, isSiteModel } from "./siteModels";
import { SitePreviewBar, type PreviewBarState } from "./SitePreviewBar";
import { SitePreviewFrame } from "./SitePreviewFrame";
import { SiteTabPreview } from "./SiteTabPreview";
import { useSiteSettings } from "./siteSettings";
import { SiteThemePanel } from "./SiteThemePanel";
import { applySiteEvent, imageRunAfter, type SiteImageRun } from "./siteTurn";
import { SiteSplitter } from "./SiteSplitter";
import { filesAsOf } from "./versions";
import {
  openBrowserPreview,
  openDraftInBrowser,
  openDraftWindow,
  type BrowserPreviewWindow,
} from "./siteWindow";
import { useSiteEditing } from "./useSiteEditing";
import "./sites.css";

export type SidePanelTab = "biz" | "theme" | "leads" | "history" | "pub";

export const TOOL_TABS: ReadonlyArray<[SidePanelTab, string]> = [
  ["biz", "Данные"],
  ["theme", "Оформление"],
  ["leads", "Заявки"],
  ["history", "История"],
  ["pub", "Публикация"],
];

export const UNSAVED_SEND = "Сначала сохраните или отмените правки на странице";

export interface SiteBuilderProps {
  chatId: string | null;
  /** The first prompt of a new site, sent once. */
  start?: string | null;
  onBack: () => void;
  onCreated: (chatId: string) => void;
}

const pageOrder = (paths: Iterable<string>) => {
  const list = [...paths].filter((p) => /\.html?$/i.test(p));
  const rest = list.filter((p) => p !== "index.html").sort((a, b) => a.localeCompare(b, "ru"));
  return list.includes("index.html") ? ["index.html", ...rest] : rest;
};

function sameFiles(a: ReadonlyMap<string, ProjectFile>, b: ReadonlyMap<string, ProjectFile>): boolean {
  if (a.size !== b.size) return false;
  for (const [path, file] of a) {
    const other = b.get(path);
    if (!other || other.content !== file.content || other.version !== file.version) return false;
  }
  return true;
}

/** The previous map while the files in it are the same. */
function useSameFiles(next: Map<string, ProjectFile>): Map<string, ProjectFile> {
  const kept = useRef(next);
  if (kept.current !== next && !sameFiles(kept.current, next)) kept.current = next;
  return kept.current;
}

function Title({
  title,
  chatId,
  onRename,
}: {
  title: string;
  chatId: string | null;
  onRename: (t: string) => void;
}) {
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(title);
  if (!editing || !chatId) {
    return (
      <h1 className="sb-title">
        {chatId ? (
          <button
            type="button"
            title="Переименовать"
            onClick={() => {
              setValue(title);
              setEditing(true);
            }}
          >
            {title}
          </button>
        ) : (
          title
        )}
      </h1>
    );
  }
  const commit = () => {
    setEditing(false);
    const next = value.trim();
    if (next && next !== title) onRename(next);
  };
  return (
    <input
      className="sb-title-field"
      aria-label="Переименовать"
      autoFocus
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        else if (e.key === "Escape") setEditing(false);
      }}
    />
  );
}

export function SiteBuilder({ chatId: initialChat, start = null, onBack, onCreated }: SiteBuilderProps) {
  const [chatId, setChatId] = useState<string | null>(initialChat);
  const [title, setTitle] = useState("Новый сайт");
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [loading, setLoading] = useState(!!initialChat);
  const [model, setModel] = useState<string>(DEFAULT_SITE_MODEL);
  const [text, setText] = useState("");
  const [photos, setPhotos] = useState<Attachment[]>([]);
  const [uploading, setUploading] = useState(0);
  const [streaming, setStreaming] = useState(false);
  const [bar, setBar] = useState<PreviewBarState>({ mode: "desk", customWidth: 1280, zoom: "fit" });
  const [codeView, setCodeView] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const [tab, setTab] = useState<SidePanelTab>("pub");
  const [chosenPage, setChosenPage] = useState("index.html");
  const [meta, setMeta] = useState<SiteMeta>(EMPTY_META);
  const [metaLoaded, setMetaLoaded] = useState(false);
  const [version, setVersion] = useState(0);
  const [unread, setUnread] = useState(0);
  const [viewed, setViewed] = useState<number | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const [imageRun, setImageRun] = useState<SiteImageRun | null>(null);
  const [republishing, setRepublishing] = useState(false);
  const [layout, setLayoutState] = useState<SiteBuilderLayout>(readLayout);
  const [dragging, setDragging] = useState(false);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const popup = useRef<BrowserPreviewWindow | null>(null);
  const chatEnd = useRef<HTMLDivElement>(null);
  const site = meta.site;
  const setSite = useCallback((next: Site | null) => setMeta((m) => ({ ...m, site: next })), []);

  const setLayout = useCallback((change: (l: SiteBuilderLayout) => SiteBuilderLayout) => {
    setLayoutState((l) => {
      const next = change(l);
      writeLayout(next);
      return next;
    });
  }, []);

  const loadMeta = useCallback((id: string | null) => {
    api("/api/sites?chat=" + encodeURIComponent(id ?? "none"))
      .then((reply) => setMeta(readMeta(reply)))
      .catch(() => {
        // the meta stays empty; the screen works without a published site
      })
      .finally(() => setMetaLoaded(true));
  }, []);

  // Opening: the meta, then the chat.
  useEffect(() => {
    loadMeta(initialChat);
    if (!initialChat) return;
    let live = true;
    api<{ messages?: ChatMessage[]; title?: string; model_id?: string }>(
      "/api/chats/" + encodeURIComponent(initialChat),
    )
      .then((chat) => {
        if (!live) return;
        setMessages(Array.isArray(chat.messages) ? chat.messages : []);
        setTitle(chat.title || "Сайт");
        if (isSiteModel(chat.model_id)) setModel(chat.model_id);
      })
      .catch((e) => live && showToast(e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [initialChat, loadMeta]);

  useEffect(() => {
    if (!chatId) return;
    let live = true;
    api<{ unread?: number }>("/api/sites/leads?chatId=" + encodeURIComponent(chatId))
      .then((r) => live && setUnread(typeof r.unread === "number" ? r.unread : 0))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [chatId]);

  // A host that waits for its certificate or DNS: ask again every five seconds.
  const pendingSiteId = hostsPending(site) ? site!.id : null;
  useEffect(() => {
    if (!pendingSiteId) return;
    const timer = setInterval(() => {
      api<{ site?: unknown }>("/api/sites/" + encodeURIComponent(pendingSiteId))
        .then((r) => {
          const next = readSite(r.site);
          if (next) setMeta((m) => ({ ...m, site: next }));
        })
        .catch(() => {});
    }, HOST_POLL_MS);
    return () => clearInterval(timer);
  }, [pendingSiteId, site]);

  useEffect(() => {
    const el = chatEnd.current;
    if (el && typeof el.scrollIntoView === "function") el.scrollIntoView({ block: "end" });
  }, [messages]);

  // Derived values. While an answer streams most flushes change no file: the maps stay the same
  // objects then, so the preview document is not rebuilt for every chunk.
  const files = useSameFiles(useMemo(() => projectFiles(messages).files, [messages]));
  const viewedFiles = useSameFiles(
    useMemo(() => (viewed === null ? files : filesAsOf(messages, viewed)), [files, messages, viewed]),
  );
  const pages = useMemo(() => pageOrder(viewedFiles.keys()), [viewedFiles]);
  const page = pages.includes(chosenPage) ? chosenPage : (pages[0] ?? "index.html");
  const hasPages = pages.length > 0;
  const manageable = !!chatId && hasPages;
  const stale = useMemo(() => isStale(site, messages), [site, messages]);

  const appendMessages = useCallback((added: ChatMessage[]) => {
    if (added.length) setMessages((list) => [...list, ...added]);
    setVersion((v) => v + 1);
  }, []);

  const editing = useSiteEditing({
    chatId,
    page,
    files,
    published: !!site,
    frameRef,
    onPage: setChosenPage,
    onSaved: appendMessages,
    onReload: () => setReloadKey((k) => k + 1),
  });

  const pictures = useMemo(
    () =>
      [
        ...messages.filter((m) => m.role === "user").flatMap((m) => m.attachments ?? []),
        ...editing.added,
      ].filter((a) => typeof a.type === "string" && a.type.startsWith("image/")),
    [messages, editing.added],
  );
  const plainDoc = useMemo(
    () => (hasPages ? buildPreviewDocument(viewedFiles, page, pictures, { scroll: 0 }) : ""),
    [hasPages, viewedFiles, page, pictures],
  );
  useEffect(() => {
    if (plainDoc && popup.current && !popup.current.closed()) popup.current.update(plainDoc, title);
  }, [plainDoc, title]);

  // What the asynchronous routines read at the time they run.
  const live = useRef({ text, photos, chatId, model, streaming, hasEdits: editing.hasEdits });
  live.current = { text, photos, chatId, model, streaming, hasEdits: editing.hasEdits };

  const send = useCallback(
    async (prompt?: string) => {
      const cur = live.current;
      const fromComposer = prompt === undefined;
      const content = (prompt ?? cur.text).trim();
      const sentPhotos = cur.photos;
      if ((!content && sentPhotos.length === 0) || cur.streaming) return;
      if (cur.hasEdits) {
        showToast(UNSAVED_SEND);
        return;
      }
      if (fromComposer) setText("");
      setPhotos([]);
      live.current.streaming = true;
      setStreaming(true);
      setViewed(null);
      setImageRun(null);
      let created: string | null = null;
      const turn = turnRef.current!;
      await turn.run({
        body: {
          models: [cur.model],
          content,
          attachments: sentPhotos,
          chatId: cur.chatId ?? null,
          site: true,
        },
        question: { text: content, attachments: sentPhotos },
        onEvent: (ev) => {
          if (ev.e === "chat" && ev.isNew === true && typeof ev.chatId === "string") {
            created = ev.chatId;
            live.current.chatId = ev.chatId;
            setChatId(ev.chatId);
          } else if (ev.e === "title" && typeof ev.chatId === "string" && typeof ev.title === "string") {
            const [id, t] = [ev.chatId, ev.title];
            setTitle(t);
            updateChats((list) => list.map((c) => (c.id === id ? { ...c, title: t } : c)));
          } else if (ev.e === "siteimg") setImageRun(imageRunAfter(ev));
          else if (ev.e === "files") setImageRun(null);
        },
      });
      live.current.streaming = false;
      setStreaming(false);
      setVersion((v) => v + 1);
      if (created) {
        onCreated(created);
        loadMeta(created);
      }
    },
    [onCreated, loadMeta],
  );

  // The builder's turns: the prompt and photos come back on any failure, shown as a toast.
  const turnRef = useRef<ChatTurn | null>(null);
  if (turnRef.current === null) {
    turnRef.current = new ChatTurn({
      update: setMessages,
      reduce: (list, ev) => applySiteEvent(list, ev),
      giveBack: (q) => {
        setText((now) => (now.trim() ? now : q.text));
        setPhotos((now) => [...q.attachments, ...now]);
      },
      onFailure: (e) => showToast(userText(e)),
    });
  }
  useEffect(() => () => turnRef.current?.dispose(), []);

  const stop = useCallback(() => turnRef.current?.stop(), []);

  // The first prompt of a new site, once.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || initialChat || !start?.trim()) return;
    started.current = true;
    void send(start);
  }, [initialChat, start, send]);

  const uploadPhotos = useCallback(async (list: LocalFile[]) => {
    setUploading((n) => n + list.length);
    await Promise.all(
      list.map(async (file) => {
        try {
          const att = await upload(file, { chatId: live.current.chatId });
          setPhotos((now) => [...now, att]);
        } catch (e) {
          showToast(file.name + ": " + (e instanceof Error ? e.message : String(e)));
        } finally {
          setUploading((n) => n - 1);
        }
      }),
    );
  }, []);

  const rename = async (next: string) => {
    if (!chatId) return;
    setTitle(next);
    updateChats((list) => list.map((c) => (c.id === chatId ? { ...c, title: next } : c)));
    try {
      await api("/api/chats/" + encodeURIComponent(chatId), { method: "PATCH", body: { title: next } });
    } catch (e) {
      showToast(e);
    }
  };

  const back = async () => {
    if (
      editing.hasEdits &&
      !(await askConfirm("Есть несохранённые правки на странице. Уйти без сохранения?"))
    )
      return;
    onBack();
  };

  const republish = async () => {
    if (!site) return;
    setRepublishing(true);
    await republishSite(site, setSite);
    setRepublishing(false);
  };

  const openTab = (t: SidePanelTab) => {
    if (panelOpen && tab === t) setPanelOpen(false);
    else {
      setTab(t);
      setPanelOpen(true);
    }
  };

  const showPage = (path: string) => {
    if (editing.hasEdits && path !== page) {
      showToast("Сначала сохраните правки на этой странице");
      return;
    }
    setChosenPage(path);
    setCodeView(false);
  };

  const themePreview = useCallback((msg: { qeltVars: string; font: string | null }) => {
    frameRef.current?.contentWindow?.postMessage(msg, "*");
    popup.current?.post(msg);
  }, []);

  const openWindow = () => {
    if (inDesktop) {
      if (chatId) void openDraftWindow(chatId, page, title, editing.hasEdits);
      return;
    }
    popup.current = openBrowserPreview(chatId, plainDoc, title, (msg) => editing.handleMessage(msg, false));
    if (!popup.current)
      showToast("Браузер не дал открыть окно - разрешите всплывающие окна для этой страницы");
  };

  const settings = useSiteSettings(manageable ? chatId : null, version);
  const mainLabel = !metaLoaded
    ? "Загружаем…"
    : republishing
      ? "Публикуем…"
      : site
        ? "Обновить сайт"
        : "Опубликовать";
  const panelTab: SidePanelTab = manageable ? tab : "pub";
  const panelTitle = manageable ? TOOL_TABS.find(([id]) => id === tab)![1] : "Публикация";
  const empty = messages.length === 0;

  const columns = [
    layout.chatHidden ? null : `min(${layout.chat}px, ${panelOpen ? 30 : 45}vw) 8px`,
    "minmax(0, 1fr)",
    panelOpen ? `8px min(${layout.aside}px, 30vw)` : null,
  ]
    .filter(Boolean)
    .join(" ");

  let panel;
  if (panelTab === "biz" && chatId) {
    panel = (
      <SiteBizPanel
        chatId={chatId}
        settings={settings}
        busy={streaming}
        onEdit={appendMessages}
        send={(p) => void send(p)}
      />
    );
  } else if (panelTab === "theme" && chatId) {
    panel = (
      <SiteThemePanel
        chatId={chatId}
        settings={settings}
        busy={streaming}
        onEdit={appendMessages}
        send={(p) => void send(p)}
        onPreview={themePreview}
      />
    );
  } else if (panelTab === "history") {
    panel = (
      <SiteHistory
        messages={messages}
        chatId={chatId}
        viewed={viewed}
        onView={setViewed}
        busy={streaming}
        published={!!site}
        hasEdits={editing.hasEdits}
        onRestored={appendMessages}
      />
    );
  } else if (panelTab === "leads" && chatId) {
    panel = (
      <SiteLeadsPanel
        chatId={chatId}
        settings={settings}
        busy={streaming}
        onUnread={setUnread}
        send={(p) => void send(p)}
      />
    );
  } else if (panelTab === "pub") {
    panel = (
      <SitePublishPanel
        title={title}
        meta={metaLoaded ? meta : null}
        site={site}
        setSite={setSite}
        chatId={chatId}
        hasPages={hasPages}
        busy={republishing}
        republish={() => void republish()}
        onPublished={(next) => {
          setSite(next);
          showToast(PUBLISHED_TEXT);
        }}
        onDeleted={() => setSite(null)}
        stale={stale}
        version={version}
      />
    );
  } else {
    panel = <p className="sp-empty-note">{NOT_BUILT_TEXT}</p>;
  }

  let stage;
  if (codeView) stage = <SiteFilesView files={files} />;
  else if (hasPages) {
    stage = (
      <>
        {editing.editMode && <SiteEditBar editing={editing} canDraw={!!chatId} />}
        <SitePreviewFrame
          files={viewedFiles}
          page={page}
          pictures={pictures}
          edit={editing.editMode}
          mode={bar.mode}
          customWidth={bar.customWidth}
          zoom={bar.zoom}
          frameRef={frameRef}
          scrollOf={editing.scrollOf}
          reloadKey={reloadKey}
          onMessage={(msg) => editing.handleMessage(msg, true)}
        />
      </>
    );
  } else {
    stage = (
      <div className="sb-stage-empty">
        <div className="sb-stage-empty-card">
          <Icon name="globe" size={28} />
          {streaming ? (
            <>
              <h2>Собираем сайт…</h2>
              <p>Обычно 30-60 секунд. Сайт появится здесь целиком.</p>
            </>
          ) : (
            <>
              <h2>Здесь появится ваш сайт</h2>
              <p>Опишите его в чате слева - увидите, как он выглядит на компьютере, планшете и телефоне.</p>
            </>
          )}
        </div>
      </div>
    );
  }

  return (
    <div className={"view sb-root" + (dragging ? " sb-dragging" : "")}>
      <header className="sb-head">
        <button type="button" className="sb-back" title="Все сайты" onClick={() => void back()}>
          <Icon name="chevronLeft" size={14} />
          <span className="sb-back-label">Сайты</span>
        </button>
        <Title title={title} chatId={chatId} onRename={(t) => void rename(t)} />
        {site && site.status !== "off" && (
          <button
            type="button"
            className="sb-site-link"
            title="Открыть сайт в браузере"
            onClick={() => void openExternal(site.url)}
          >
            <Icon name="external" size={13} />
            <span className="sb-site-label">{siteLabel(site)}</span>
          </button>
        )}
        {metaLoaded && <SiteStatePill site={site} />}
        {stale && (
          <span className="sb-stale" title="Есть неопубликованные правки">
            <span className="sb-stale-text">Есть неопубликованные правки</span>
          </span>
        )}
        <span className="sb-grow" />
        {manageable ? (
          <nav className="sb-tools" aria-label="Управление сайтом">
            {TOOL_TABS.map(([id, label]) => (
              <button
                key={id}
                type="button"
                className={"sb-tool" + (panelOpen && tab === id ? " is-on" : "")}
                aria-pressed={panelOpen && tab === id}
                onClick={() => openTab(id)}
              >
                {label}
                {id === "leads" && unread > 0 && <span className="sb-badge">{unread}</span>}
              </button>
            ))}
          </nav>
        ) : (
          <button
            type="button"
            className={"sb-tool" + (panelOpen ? " is-on" : "")}
            aria-pressed={panelOpen}
            onClick={() => {
              setTab("pub");
              setPanelOpen((o) => !(o && tab === "pub"));
            }}
          >
            Публикация
          </button>
        )}
        <button
          type="button"
          className="primary sb-main"
          disabled={!hasPages || streaming || republishing || !metaLoaded}
          onClick={() => {
            if (site) void republish();
            else {
              setTab("pub");
              setPanelOpen(true);
            }
          }}
        >
          {mainLabel}
        </button>
      </header>
      <div className="sb-body" style={{ gridTemplateColumns: columns }}>
        {!layout.chatHidden && (
          <>
            <section className="sb-chat" aria-label="Чат сайта">
              <div className="sb-messages">
                {loading ? (
                  <div className="sb-panel-wait">
                    <span className="spinner" />
                  </div>
                ) : empty ? (
                  <div className="sb-chat-empty">
                    <h2>Опишите сайт</h2>
                    <p>
                      Чем занимаетесь, какие разделы нужны, контакты. Нейросеть соберёт сайт за минуту, справа
                      он появится целиком. Дальше правьте словами или прямо на странице: нажмите «Править» и
                      меняйте текст и фото.
                    </p>
                  </div>
                ) : (
                  <SiteChat
                    messages={messages}
                    run={imageRun}
                    busy={streaming}
                    onPage={showPage}
                    onCode={() => {
                      setCodeView(true);
                      void editing.setEditMode(false);
                    }}
                    onContinue={() => void send(CONTINUE_PROMPT)}
                  />
                )}
                <div ref={chatEnd} />
              </div>
              <SiteComposer
                text={text}
                onText={setText}
                photos={photos}
                onRemovePhoto={(i) => setPhotos((list) => list.filter((_, k) => k !== i))}
                onUpload={(list) => void uploadPhotos(list)}
                uploading={uploading}
                model={model}
                onModel={setModel}
                streaming={streaming}
                empty={empty}
                hasPages={hasPages}
                send={(p) => void send(p)}
                stop={stop}
              />
            </section>
            <SiteSplitter
              label="Ширина чата"
              width={layout.chat}
              range="chat"
              direction={1}
              onDragging={setDragging}
              onWidth={(w) => setLayout((l) => ({ ...l, chat: w }))}
            />
          </>
        )}
        <section className="sb-stage" aria-label="Сайт">
          <SitePreviewBar
            state={bar}
            onState={setBar}
            chatHidden={layout.chatHidden}
            onToggleChat={() => setLayout((l) => ({ ...l, chatHidden: !l.chatHidden }))}
            hasPages={hasPages}
            hasFiles={files.size > 0}
            manageable={manageable}
            codeView={codeView}
            onCodeView={(on) => {
              setCodeView(on);
              if (on) void editing.setEditMode(false);
            }}
            pages={pages}
            page={page}
            onPage={showPage}
            editMode={editing.editMode}
            canEdit={!streaming && viewed === null}
            onEdit={() => {
              if (editing.editMode) void editing.setEditMode(false);
              else {
                setCodeView(false);
                void editing.setEditMode(true);
              }
            }}
            onOpenWindow={!hasPages || (inDesktop && !manageable) ? null : openWindow}
            onOpenDraft={manageable && chatId ? () => void openDraftInBrowser(chatId, page) : null}
            tab={manageable && chatId ? <SiteTabPreview chatId={chatId} title={title} /> : null}
          />
          <div className="sb-stage-body">{stage}</div>
        </section>
        {panelOpen && (
          <>
            <SiteSplitter
              label="Ширина панели"
              width={layout.aside}
              range="aside"
              direction={-1}
              onDragging={setDragging}
              onWidth={(w) => setLayout((l) => ({ ...l, aside: w }))}
            />
            <aside className="sb-aside" aria-label={panelTitle}>
              <div className="sb-aside-head">
                <h2>{panelTitle}</h2>
                <button
                  type="button"
                  className="icon-btn"
                  title="Закрыть"
                  aria-label="Закрыть"
                  onClick={() => setPanelOpen(false)}
                >
                  <Icon name="close" />
                </button>
              </div>
              <div className="sb-aside-body">{panel}</div>
            </aside>
          </>
        )}
      </div>
    </div>
  );
}

/** The state of the site as a small pill in the header. */
export function SiteStatePill({ site }: { site: Site | null }) {
  const state = siteState(site);
  return <span className={"sb-pill sb-pill-" + state.cls}>{state.text}</span>;
}
