// A small site workbench over a chat of the stand-in: the preview with on-page editing, the version
// history, the files view and the separate window, mounted as the site builder will mount them.
// Browser tests open it with ?token=…&chat=… (from the stand-in's seed hook); host tests load its
// bundle into the program's main window and call window.qeltSites.mount.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import { api, setToken } from "../../../web/core/service/api";
import { inDesktop } from "../../../web/core/host/transport";
import { showToast } from "../../../web/core/events";
import { ToastHost } from "../../../web/core/ui/toast";
import type { ChatMessage } from "../../../web/core/types";
import { projectFiles } from "../../../web/sites/projectFiles";
import { buildPreviewDocument } from "../../../web/sites/preview";
import { SitePreviewFrame } from "../../../web/sites/SitePreviewFrame";
import { SiteEditBar } from "../../../web/sites/SiteEditBar";
import {
  restoreVersion,
  SiteHistory,
  UNSAVED_VIEW,
} from "../../../web/sites/SiteHistory";
import { SiteFilesView } from "../../../web/sites/SiteFilesView";
import {
  UNSAVED_PAGE,
  useSiteEditing,
} from "../../../web/sites/useSiteEditing";
import {
  filesAsOf,
  siteVersions,
  versionTime,
} from "../../../web/sites/versions";
import {
  openBrowserPreview,
  openDraftWindow,
  type BrowserPreviewWindow,
} from "../../../web/sites/siteWindow";
import type { DeviceMode } from "../../../web/sites/stage";
import "../../../web/core/ui/tokens.css";
import "./sites.css";

declare global {
  interface Window {
    qeltSites: {
      mount(token: string, chatId: string): Promise<void>;
      ready: boolean;
    };
  }
}

const DEVICES: Array<[DeviceMode, string, string]> = [
  ["desk", "Компьютер", "Во всю ширину"],
  ["tab", "Планшет", "820 px"],
  ["phone", "Телефон", "390 px"],
];

function Workbench({ chatId }: { chatId: string }) {
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [title, setTitle] = useState("Сайт");
  const [loaded, setLoaded] = useState(false);
  const [chosenPage, setChosenPage] = useState("index.html");
  const [mode, setMode] = useState<DeviceMode>("desk");
  const [codeView, setCodeView] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [viewed, setViewed] = useState<number | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const popup = useRef<BrowserPreviewWindow | null>(null);

  useEffect(() => {
    api<{ messages: ChatMessage[]; title?: string }>(
      "/api/chats/" + encodeURIComponent(chatId),
    )
      .then((chat) => {
        setMessages(chat.messages);
        setTitle(chat.title || "Сайт");
      })
      .catch(showToast)
      .finally(() => setLoaded(true));
  }, [chatId]);

  const files = useMemo(() => projectFiles(messages).files, [messages]);
  const shownFiles = useMemo(
    () => (viewed === null ? files : filesAsOf(messages, viewed)),
    [files, messages, viewed],
  );
  const pages = useMemo(() => {
    const list = [...shownFiles.keys()].filter((p) => /\.html?$/i.test(p));
    const rest = list
      .filter((p) => p !== "index.html")
      .sort((a, b) => a.localeCompare(b));
    return list.includes("index.html") ? ["index.html", ...rest] : rest;
  }, [shownFiles]);
  const page = pages.includes(chosenPage)
    ? chosenPage
    : (pages[0] ?? "index.html");

  const append = useCallback(
    (added: ChatMessage[]) => setMessages((list) => [...list, ...added]),
    [],
  );
  const editing = useSiteEditing({
    chatId,
    page,
    files,
    published: false,
    frameRef,
    onPage: setChosenPage,
    onSaved: append,
    onReload: () => setReloadKey((k) => k + 1),
  });
  const pictures = useMemo(
    () =>
      [
        ...messages
          .filter((m) => m.role === "user")
          .flatMap((m) => m.attachments ?? []),
        ...editing.added,
      ].filter((a) => a.type?.startsWith("image/")),
    [messages, editing.added],
  );

  const plainDoc = useMemo(
    () => buildPreviewDocument(shownFiles, page, pictures, { scroll: 0 }),
    [shownFiles, page, pictures],
  );
  useEffect(() => {
    if (popup.current && !popup.current.closed())
      popup.current.update(plainDoc, title);
  }, [plainDoc, title]);

  const version =
    viewed === null
      ? null
      : siteVersions(messages).find((v) => v.idx === viewed);
  const toggleEdit = () => {
    if (editing.editMode) void editing.setEditMode(false);
    else {
      setCodeView(false);
      setViewed(null);
      void editing.setEditMode(true);
    }
  };
  const openWindow = () => {
    if (inDesktop) void openDraftWindow(chatId, page, title, editing.hasEdits);
    else
      popup.current = openBrowserPreview(chatId, plainDoc, title, (msg) =>
        editing.handleMessage(msg, false),
      );
  };

  return (
    <div className="sw">
      <header className="sw-bar">
        <h1 className="sw-title">{title}</h1>
        <div className="sw-devices" role="group" aria-label="Экран">
          {DEVICES.map(([id, label, hint]) => (
            <button
              key={id}
              type="button"
              title={hint}
              className={mode === id ? "is-on" : ""}
              onClick={() => {
                setMode(id);
                setCodeView(false);
              }}
            >
              {label}
            </button>
          ))}
        </div>
        {pages.length > 1 && !codeView && (
          <label className="sw-page">
            <span>Страница</span>
            <select
              value={page}
              onChange={(e) => {
                if (editing.hasEdits) showToast(UNSAVED_PAGE);
                else setChosenPage(e.target.value);
              }}
            >
              {pages.map((p) => (
                <option key={p}>{p}</option>
              ))}
            </select>
          </label>
        )}
        <span className="sw-spacer" />
        <button
          type="button"
          title="Нажимайте на текст и фото прямо на странице"
          disabled={viewed !== null || pages.length === 0}
          className={editing.editMode ? "primary" : ""}
          onClick={toggleEdit}
        >
          {editing.editMode ? "Готово" : "Править"}
        </button>
        {pages.length > 0 && (
          <button type="button" onClick={openWindow}>
            Открыть в отдельном окне
          </button>
        )}
        <button
          type="button"
          disabled={files.size === 0}
          className={codeView ? "is-on" : ""}
          onClick={() => {
            if (!codeView) void editing.setEditMode(false);
            setCodeView(!codeView);
          }}
        >
          Код
        </button>
        <button
          type="button"
          className={historyOpen ? "is-on" : ""}
          onClick={() => setHistoryOpen(!historyOpen)}
        >
          История
        </button>
      </header>
      <div className={"sw-body" + (historyOpen ? " with-side" : "")}>
        <main className="sw-main">
          {codeView ? (
            <SiteFilesView files={files} />
          ) : pages.length > 0 ? (
            <>
              {version && (
                <div className="sp-versionbar">
                  <span>Версия от {versionTime(version.at)}</span>
                  <button
                    type="button"
                    onClick={async () => {
                      const added = await restoreVersion(
                        messages,
                        version,
                        chatId,
                        false,
                      );
                      if (added) {
                        append(added);
                        setViewed(null);
                      }
                    }}
                  >
                    Вернуть эту версию
                  </button>
                  <button type="button" onClick={() => setViewed(null)}>
                    К текущей
                  </button>
                </div>
              )}
              {editing.editMode && <SiteEditBar editing={editing} canDraw />}
              <SitePreviewFrame
                files={shownFiles}
                page={page}
                pictures={pictures}
                edit={editing.editMode}
                mode={mode}
                customWidth={1280}
                zoom="fit"
                frameRef={frameRef}
                scrollOf={editing.scrollOf}
                reloadKey={reloadKey}
                onMessage={(msg) => editing.handleMessage(msg, true)}
              />
            </>
          ) : (
            <div className="sw-empty">
              <h2>{loaded ? "Здесь появится ваш сайт" : "Загружаем…"}</h2>
            </div>
          )}
        </main>
        {historyOpen && (
          <aside className="sw-side" aria-label="История">
            <h2 className="sw-side-title">История</h2>
            <SiteHistory
              messages={messages}
              chatId={chatId}
              viewed={viewed}
              onView={(idx) => {
                if (idx !== null && editing.hasEdits)
                  return showToast(UNSAVED_VIEW);
                void editing.setEditMode(false);
                setCodeView(false);
                setViewed(idx);
              }}
              busy={false}
              published={false}
              hasEdits={editing.hasEdits}
              onRestored={append}
            />
          </aside>
        )}
      </div>
      <ToastHost />
    </div>
  );
}

async function mount(token: string, chatId: string) {
  await setToken(token);
  let root = document.getElementById("sites-root");
  if (!root) {
    root = document.createElement("div");
    root.id = "sites-root";
    document.body.append(root);
  }
  createRoot(root).render(<Workbench chatId={chatId} />);
}

window.qeltSites = { mount, ready: true };
const query = new URLSearchParams(location.search);
if (query.get("token") && query.get("chat"))
  void mount(query.get("token")!, query.get("chat")!);
if (document.body.dataset.harness === "sites")
  document.title = "sites harness ready";
