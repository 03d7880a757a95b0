// "Открыть в отдельном окне" and "Открыть черновик в браузере". On the desktop the separate window
// shows the saved draft from the service (a private link) in a preview window of its own; in a
// browser it is a named window of this page that holds the preview in one sandboxed frame, so the
// site's scripts run in an opaque origin there too and never with the app's origin.
import { openExternal, openSitePreview } from "../../core/desktop";
import { showToast } from "../../core/events";
import { inDesktop } from "../../core/host/transport";
import { api } from "../../core/service/api";
import { filled, readReply, shape } from "../../core/service/read";
import { PREVIEW_SANDBOX, readPreviewMessage, type PreviewMessage } from "./messages";

/** The private link of the saved draft of a page. */
export async function draftLink(chatId: string, page: string): Promise<string> {
  const reply = await api("/api/sites/preview", {
    body: { chatId, page: page === "index.html" ? "" : page },
  });
  return readReply(reply, shape({ url: filled })).url;
}

/** Opens the saved draft in the desktop's preview window, or in the system browser when that fails. */
export async function openDraftWindow(chatId: string, page: string, title: string, hasEdits: boolean) {
  let url: string;
  try {
    url = await draftLink(chatId, page);
  } catch (e) {
    showToast(e);
    return;
  }
  try {
    await openSitePreview(chatId, url, title);
    showToast(
      hasEdits
        ? "В окне - сохранённая версия. Сохраните правки и нажмите кнопку ещё раз"
        : "В окне - сохранённая версия. После правок нажмите кнопку ещё раз, окно обновится",
    );
  } catch {
    await openExternal(url);
    showToast("Не получилось открыть окно - открыли черновик в браузере");
  }
}

/** "Открыть черновик в браузере": the same link in the system browser. */
export async function openDraftInBrowser(chatId: string, page: string) {
  try {
    await openExternal(await draftLink(chatId, page));
    showToast("Черновик открылся в браузере. Ссылка личная - видна только по ней");
  } catch (e) {
    showToast(e);
  }
}

/** The browser build's preview window: its document can be replaced while it is open. */
export interface BrowserPreviewWindow {
  update(doc: string, title: string): void;
  /** Sends a message to the site's page in the window (the live theme). */
  post(msg: unknown): void;
  closed(): boolean;
  close(): void;
}

const SHELL = `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title></title>
<style>html,body{margin:0;height:100%;background:Canvas}iframe{border:0;width:100%;height:100%;display:block}</style>
</head><body><iframe title="Предпросмотр сайта" sandbox="${PREVIEW_SANDBOX}"></iframe></body></html>`;

const listeners = new WeakMap<Window, (e: MessageEvent) => void>();

/**
 * Opens (or reuses) the named browser window of a site with the preview document in a sandboxed
 * frame, and hands the frame's checked messages to `onMessage`. Null when the browser refused the
 * window (a pop-up blocker).
 */
export function openBrowserPreview(
  chatId: string | null,
  doc: string,
  title: string,
  onMessage: (msg: PreviewMessage) => void,
): BrowserPreviewWindow | null {
  if (inDesktop) return null;
  const win = window.open("", "qelt-preview-" + (chatId ?? "new"), "width=1280,height=860");
  if (!win) return null;
  const frameOf = () => win.document.querySelector("iframe");
  if (!frameOf()) {
    win.document.open();
    win.document.write(SHELL);
    win.document.close();
  }
  // The window is this page's own; only its frame holds the site. Messages from the frame are
  // checked here, before the builder sees them.
  const listener = (e: MessageEvent) => {
    const frame = frameOf();
    if (!frame || e.source !== frame.contentWindow) return;
    const msg = readPreviewMessage(e.data);
    if (msg) onMessage(msg);
  };
  const before = listeners.get(win);
  if (before) win.removeEventListener("message", before);
  listeners.set(win, listener);
  win.addEventListener("message", listener);
  const handle: BrowserPreviewWindow = {
    update(next, name) {
      if (win.closed) return;
      win.document.title = name + " - предпросмотр";
      const frame = frameOf();
      if (frame && frame.srcdoc !== next) frame.srcdoc = next;
    },
    post(msg) {
      if (!win.closed) frameOf()?.contentWindow?.postMessage(msg, "*");
    },
    closed: () => win.closed,
    close: () => win.close(),
  };
  handle.update(doc, title);
  win.focus();
  return handle;
}
