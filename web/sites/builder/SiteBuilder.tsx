// The site builder: a chat with a model on the left that writes the site's files, the live preview
// on the right with on-page editing and the files view, and side panels for the business data, the
// theme, leads, history and publishing. The site is a chat of the kind "site"; its files are always
// read out of the chat's messages.
import { useEffect, useMemo, useRef, useState } from "react";
import { askConfirm, openExternal } from "../../core/desktop";
import { showToast } from "../../core/events";
import { inDesktop } from "../../core/host/transport";
import type { Clock } from "../../core/service/clock";
import { useStore } from "../../core/state/store";
import { Icon } from "../../core/ui/icons";
import { NOT_BUILT_TEXT } from "../../core/ui/AppView";
import { readLayout, writeLayout, type SiteBuilderLayout } from "./layout";
import { buildPreviewDocument } from "./preview";
import { CONTINUE_PROMPT } from "../prompts";
import { SiteBizPanel } from "../panels/SiteBizPanel";
import { SiteChat } from "./SiteChat";
import { SiteComposer } from "./SiteComposer";
import { SiteEditBar } from "./SiteEditBar";
import { SiteFilesView } from "../panels/SiteFilesView";
import { restoreVersion, SiteHistory } from "../panels/SiteHistory";
import { isStale, siteLabel, siteState, type Site } from "../siteMeta";
import { SiteLeadsPanel } from "../panels/SiteLeadsPanel";
import { SitePublishPanel } from "../publish/SitePublishPanel";
import { SitePreviewBar, type PreviewBarState } from "./SitePreviewBar";
import { SitePreviewFrame } from "./SitePreviewFrame";
import { SiteTabPreview } from "../publish/SiteTabPreview";
import { useSiteSettings } from "../panels/siteSettings";
import { SiteThemePanel } from "../panels/SiteThemePanel";
import { SiteSplitter } from "./SiteSplitter";
import { SiteSession, type LiveTheme, type SidePanelTab } from "./session";
import { siteVersions, versionTime } from "./versions";
import {
  openBrowserPreview,
  openDraftInBrowser,
  openDraftWindow,
  type BrowserPreviewWindow,
} from "./siteWindow";
import { useSiteEditing } from "./useSiteEditing";
import "../sites.css";
import { IconButton } from "../../core/ui/kit/IconButton";

export { UNSAVED_SEND, type SidePanelTab } from "./session";

export const TOOL_TABS: ReadonlyArray<[SidePanelTab, string]> = [
  ["biz", "Данные"],
  ["theme", "Оформление"],
  ["leads", "Заявки"],
  ["history", "История"],
  ["pub", "Публикация"],
];

export interface SiteBuilderProps {
  chatId: string | null;
  /** The first prompt of a new site, sent once. */
  start?: string | null;
  onBack: () => void;
  onCreated: (chatId: string) => void;
  /** Times the host poll (tests pass a ManualClock). */
  clock?: Clock;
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

export function SiteBuilder({
  chatId: initialChat,
  start = null,
  onBack,
  onCreated,
  clock,
}: SiteBuilderProps) {
  const created = useRef(onCreated);
  created.current = onCreated;
  const [session] = useState(
    () => new SiteSession({ chatId: initialChat, start, clock, onCreated: (id) => created.current(id) }),
  );
  useEffect(() => {
    session.open();
    return () => session.dispose();
  }, [session]);
  return <SiteBuilderView session={session} onBack={onBack} />;
}

/** The builder's screen over its session. */
export function SiteBuilderView({ session, onBack }: { session: SiteSession; onBack: () => void }) {
  const s = useStore(session.state, (v) => v);
  const composer = useStore(session.composer, (v) => v);
  const { chatId, title, messages, loading, streaming, viewed, codeView, panelOpen, tab, meta, metaLoaded } =
    s;
  const { version, unread, imageRun, republishing, reloadKey } = s;
  const [bar, setBar] = useState<PreviewBarState>({ mode: "desk", customWidth: 1280, zoom: "fit" });
  const [layout, setLayoutState] = useState<SiteBuilderLayout>(readLayout);
  const [dragging, setDragging] = useState(false);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const popup = useRef<BrowserPreviewWindow | null>(null);
  const chatEnd = useRef<HTMLDivElement>(null);
  const site = meta.site;
  const setSite = (next: Site | null) => session.setSite(next);

  const setLayout = (change: (l: SiteBuilderLayout) => SiteBuilderLayout) => {
    setLayoutState((l) => {
      const next = change(l);
      writeLayout(next);
      return next;
    });
  };

  useEffect(() => {
    const el = chatEnd.current;
    if (el && typeof el.scrollIntoView === "function") el.scrollIntoView({ block: "end" });
  }, [messages]);

  // While an answer streams most flushes change no file: the maps stay the same objects then, so
  // the preview document is not rebuilt for every chunk.
  const { files, shown: viewedFiles, pages, page } = session.files();
  const hasPages = pages.length > 0;
  const manageable = !!chatId && hasPages;
  const stale = useMemo(() => isStale(site, messages), [site, messages]);
  const editing = useSiteEditing(session, frameRef);

  const pictures = useMemo(
    () =>
      [...messages.filter((m) => m.role === "user").flatMap((m) => m.attachments ?? []), ...s.added].filter(
        (a) => typeof a.type === "string" && a.type.startsWith("image/"),
      ),
    [messages, s.added],
  );
  const plainDoc = useMemo(
    () => (hasPages ? buildPreviewDocument(viewedFiles, page, pictures, { scroll: 0 }) : ""),
    [hasPages, viewedFiles, page, pictures],
  );
  useEffect(() => {
    if (plainDoc && popup.current && !popup.current.closed()) popup.current.update(plainDoc, title);
  }, [plainDoc, title]);

  const send = (p?: string) => void session.send(p);
  const appendMessages = (added: Parameters<SiteSession["appendMessages"]>[0]) =>
    session.appendMessages(added);

  const back = async () => {
    if (
      editing.hasEdits &&
      !(await askConfirm("Есть несохранённые правки на странице. Уйти без сохранения?"))
    )
      return;
    onBack();
  };

  // The theme tried in the panel: shown at once, and again in every frame rebuilt meanwhile.
  const themePreview = (msg: LiveTheme) => {
    session.setLiveTheme(msg);
    frameRef.current?.contentWindow?.postMessage(msg, "*");
    popup.current?.post(msg);
  };
  const frameLoaded = () => {
    const live = session.state.get().liveTheme;
    if (live) frameRef.current?.contentWindow?.postMessage(live, "*");
  };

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
  const shownVersion =
    viewed === null ? null : (siteVersions(messages).find((v) => v.idx === viewed) ?? null);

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
        send={send}
      />
    );
  } else if (panelTab === "theme" && chatId) {
    panel = (
      <SiteThemePanel
        chatId={chatId}
        settings={settings}
        busy={streaming}
        onEdit={(added) => {
          session.setLiveTheme(null);
          appendMessages(added);
        }}
        send={send}
        onPreview={themePreview}
      />
    );
  } else if (panelTab === "history") {
    panel = (
      <SiteHistory
        messages={messages}
        chatId={chatId}
        viewed={viewed}
        onView={(idx) => session.view(idx)}
        busy={streaming}
        published={!!site}
        hasEdits={editing.hasEdits}
        onRestored={(added) => session.restored(added)}
      />
    );
  } else if (panelTab === "leads" && chatId) {
    panel = (
      <SiteLeadsPanel
        chatId={chatId}
        settings={settings}
        busy={streaming}
        onUnread={(n) => session.setUnread(n)}
        send={send}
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
        republish={() => void session.republish()}
        onPublished={(next) => session.published(next)}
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
        {shownVersion && (
          <div className="sp-versionbar" role="status" aria-label="Просмотр версии">
            <span>Версия от {versionTime(shownVersion.at)}</span>
            <button
              type="button"
              disabled={streaming || !chatId}
              onClick={async () => {
                if (!chatId) return;
                const added = await restoreVersion(messages, shownVersion, chatId, !!site);
                if (added) session.restored(added);
              }}
            >
              Вернуть эту версию
            </button>
            <button type="button" onClick={() => session.view(null)}>
              К текущей
            </button>
          </div>
        )}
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
          onLoad={frameLoaded}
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
        <Title title={title} chatId={chatId} onRename={(t) => void session.rename(t)} />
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
                onClick={() => session.openTab(id)}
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
            onClick={() => session.togglePublish()}
          >
            Публикация
          </button>
        )}
        <button
          type="button"
          className="primary sb-main"
          disabled={!hasPages || streaming || republishing || !metaLoaded}
          onClick={() => {
            if (site) void session.republish();
            else session.openTab("pub");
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
                    onPage={(p) => session.showPage(p)}
                    onCode={() => void session.setCodeView(true)}
                    onContinue={() => send(CONTINUE_PROMPT)}
                  />
                )}
                <div ref={chatEnd} />
              </div>
              <SiteComposer
                text={composer.text}
                onText={(t) => session.setText(t)}
                photos={composer.photos}
                onRemovePhoto={(i) => session.removePhoto(i)}
                onUpload={(list) => void session.uploadPhotos(list)}
                uploading={composer.uploading}
                model={s.model}
                onModel={(m) => session.setModel(m)}
                streaming={streaming}
                empty={empty}
                hasPages={hasPages}
                send={send}
                stop={() => session.stop()}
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
            onCodeView={(on) => void session.setCodeView(on)}
            pages={pages}
            page={page}
            onPage={(p) => session.showPage(p)}
            editMode={editing.editMode}
            canEdit={!streaming && viewed === null}
            onEdit={() => {
              if (editing.editMode) void session.leaveEditMode();
              else session.enterEditMode();
            }}
            onOpenWindow={!hasPages || (inDesktop && !manageable) ? null : openWindow}
            onOpenDraft={manageable && chatId ? () => void openDraftInBrowser(chatId, page) : null}
            tab={manageable && chatId && !codeView ? <SiteTabPreview chatId={chatId} title={title} /> : null}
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
                <IconButton label="Закрыть" icon="close" onClick={() => session.closePanel()} />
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
