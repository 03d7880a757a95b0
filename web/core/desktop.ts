// The desktop commands the pages use, each with its plain-browser equivalent for a page that runs
// without the shell. The platform services (core/host/*) are loaded on first use, so a page in a
// browser never loads them.
import { inDesktop, invoke, isMac, listenEvent } from "./host/transport";
import { sendPageEvent } from "./events";
import type { MenuItem, ShortcutKind, ShortcutMap } from "./types";

const noop = () => {};

export interface AppAction {
  action: string;
  arg: string | null;
}

export function onAppAction(callback: (payload: AppAction) => void): Promise<() => void> {
  return listenEvent<AppAction>("app-action", callback);
}

export function onQuickShow(callback: (payload: unknown) => void): Promise<() => void> {
  return listenEvent("quick-show", callback);
}

// Runs a command whose failure the caller never sees.
async function quiet(name: string, args: Record<string, unknown> = {}): Promise<void> {
  try {
    await invoke(name, args);
  } catch {
    // ignored by design: these are best-effort reports to the shell
  }
}

// ---- commands ------------------------------------------------------------------------

// In a browser the token lives only in this page's memory: page storage would hold it in the clear
// for every script of the origin. A new page recovers it from the session cookie (auth).
let browserToken: string | null = null;

export async function tokenGet(): Promise<string | null> {
  if (!inDesktop) return browserToken;
  const t = await invoke<unknown>("token_get");
  return typeof t === "string" && t ? t : null;
}

export async function tokenStore(token: string | null): Promise<void> {
  if (!inDesktop) {
    browserToken = token;
    try {
      localStorage.removeItem("qelt_token");
    } catch {
      // storage may be unavailable; nothing was kept there then
    }
    return;
  }
  if (token) await invoke("token_set", { token });
  else await invoke("token_clear");
}

export async function logLine(line: string): Promise<void> {
  if (!inDesktop) {
    console.error(line);
    return;
  }
  await quiet("log_line", { line });
}

export async function notifyOpen(
  title: string,
  body: string,
  { action, arg }: { action?: string | null; arg?: string | null } = {},
): Promise<void> {
  if (!inDesktop) {
    try {
      if (typeof Notification !== "undefined" && Notification.permission === "granted")
        new Notification(title, { body });
    } catch {
      // not reported
    }
    return;
  }
  try {
    await invoke("notify_open", { title, body, action: action ?? null, arg: arg ?? null });
  } catch {
    try {
      const n = await import("./host/notification");
      let granted = await n.isPermissionGranted();
      if (!granted) granted = (await n.requestPermission()) === "granted";
      if (granted) await n.sendNotification({ title, body });
    } catch {
      // not reported
    }
  }
}

export async function setWorkProgress(count: number): Promise<void> {
  if (inDesktop) await quiet("set_work_progress", { count });
}

export async function sessionEnded(expired: boolean): Promise<void> {
  if (!inDesktop) {
    sendPageEvent("session-ended", { expired });
    return;
  }
  await quiet("session_ended", { expired });
}

export async function openSitePreview(id: string, url: string, title: string): Promise<void> {
  if (!inDesktop) return;
  await invoke("open_site_preview", { id, url, title });
}

export async function pasteText(text: string, restore = false): Promise<"pasted" | "clipboard"> {
  if (!inDesktop) {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // the text simply is not on the clipboard then
    }
    return "clipboard";
  }
  const r = await invoke<unknown>("paste_text", { text, restore });
  return r === "pasted" ? "pasted" : "clipboard";
}

export async function shortcutsGet(): Promise<ShortcutMap | null> {
  if (!inDesktop) return null;
  return invoke<ShortcutMap>("shortcuts_get");
}

export async function shortcutSet(kind: ShortcutKind, accel: string | null): Promise<ShortcutMap> {
  return invoke<ShortcutMap>("shortcut_set", { kind, accel });
}

export async function shortcutsPause(paused: boolean): Promise<void> {
  if (inDesktop) await quiet("shortcuts_pause", { paused });
}

export async function quickShortcutLabel(): Promise<string> {
  if (!inDesktop) return isMac ? "⌥ Пробел" : "Alt + Пробел";
  return invoke<string>("quick_shortcut_label");
}

export async function quickHide(): Promise<void> {
  if (inDesktop) await invoke("quick_hide");
}

export async function quickResize(height: number): Promise<void> {
  if (inDesktop) await invoke("quick_resize", { height });
}

export async function openInMain(chatId: string): Promise<void> {
  if (inDesktop) await invoke("open_in_main", { chatId });
}

export async function dictateHide(): Promise<void> {
  if (inDesktop) await quiet("dictate_hide");
}

/** Shows the calling page's own window again (the dictation pill, which a paste has hidden). */
export async function showOwnWindow(): Promise<void> {
  if (!inDesktop) return;
  const w = await import("./host/window");
  await w.show();
}

export async function openChatWindow(chatId: string, title?: string | null): Promise<void> {
  if (!inDesktop) {
    window.open(location.pathname + "?chat=" + encodeURIComponent(chatId), "_blank", "noopener");
    return;
  }
  await invoke("open_chat_window", { chatId, title: title ?? null });
}

export async function authCallbackTake(): Promise<string | null> {
  if (!inDesktop) return null;
  try {
    const r = await invoke<unknown>("auth_callback_take");
    return typeof r === "string" && r ? r : null;
  } catch {
    return null;
  }
}

// ---- platform wrappers -----------------------------------------------------------------------

export async function openExternal(url: string): Promise<void> {
  if (!inDesktop) {
    window.open(url, "_blank", "noopener");
    return;
  }
  const { openUrl } = await import("./host/opener");
  await openUrl(url);
}

/** A native pop-up menu at the pointer; in a browser the page event `fake-menu` asks the in-page menu. */
export async function showNativeMenu(
  items: MenuItem[],
  onPick: (id: string) => void,
  at?: { x: number; y: number },
): Promise<void> {
  if (!inDesktop) {
    sendPageEvent("fake-menu", { items, onPick, at });
    return;
  }
  const { popupMenu } = await import("./host/menu");
  const id = await popupMenu(items.map((i) => (i === "-" ? i : { id: i.id, text: i.text })));
  if (id) onPick(id);
}

export function autostartSetting(): { get(): Promise<boolean>; set(on: boolean): Promise<void> } {
  if (!inDesktop) {
    return {
      get: async () => localStorage.getItem("autostart") === "1",
      set: async (on) => localStorage.setItem("autostart", on ? "1" : "0"),
    };
  }
  return {
    get: async () => (await import("./host/autostart")).isEnabled(),
    set: async (on) => {
      const a = await import("./host/autostart");
      await (on ? a.enable() : a.disable());
    },
  };
}

export async function appVersion(): Promise<string> {
  if (!inDesktop) return "";
  return (await import("./host/app")).getVersion();
}

export async function askConfirm(
  text: string,
  { danger, ok }: { danger?: boolean; ok?: string } = {},
): Promise<boolean> {
  if (!inDesktop) return window.confirm(text);
  const { ask } = await import("./host/dialog");
  return ask(text, {
    title: "Квелт",
    kind: danger ? "warning" : "info",
    okLabel: ok ?? "Да",
    cancelLabel: "Отмена",
  });
}

export async function windowControl(op: string): Promise<void> {
  if (!inDesktop) return;
  const w = await import("./host/window");
  if (op === "min") await w.minimize();
  else if (op === "max") await w.toggleMaximize();
  else await w.close();
}

export async function watchMaximized(callback: (maximized: boolean) => void): Promise<() => void> {
  if (!inDesktop) return noop;
  const w = await import("./host/window");
  const report = () => {
    w.isMaximized().then(callback, noop);
  };
  report();
  return w.onResized(report);
}

/**
 * Maximises the calling window when it is not maximised yet; the returned function restores a
 * window that this call maximised. Failures are ignored: the window simply keeps its size.
 */
export function maximizeWhileShown(): () => void {
  if (!inDesktop) return noop;
  const maximised = import("./host/window")
    .then(async (w) => {
      if (await w.isMaximized()) return null;
      await w.toggleMaximize();
      return w;
    })
    .catch(() => null);
  return () => {
    maximised
      .then(async (w) => {
        if (w && (await w.isMaximized())) await w.toggleMaximize();
      })
      .catch(noop);
  };
}

/** The `chat` query parameter of a solo chat window's address, or null. */
export const soloChatId: string | null =
  typeof location !== "undefined" ? new URLSearchParams(location.search).get("chat") : null;

// ---- agent browser -------------------------------------------------------------------------------
// The agent's browser lives in the desktop program only; in a plain browser the acting commands fail
// with a clear text and the reports do nothing.

export interface AgentTab {
  id: string;
  url: string;
  title: string;
  readOnly: boolean;
}

export interface AgentTabsState {
  tabs: AgentTab[];
  active: string | null;
  windowed: boolean;
}

/** The `agent-browser` event: "tabs" carries the tab state, "open" and "closed" nothing else. */
export interface AgentBrowserEvent extends Partial<AgentTabsState> {
  kind: string;
}

const NO_AGENT_BROWSER = "Браузер агента работает только в приложении Квелт";

async function agentCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!inDesktop) throw new Error(NO_AGENT_BROWSER);
  return invoke<T>(name, args);
}

export function onAgentBrowser(callback: (payload: AgentBrowserEvent) => void): Promise<() => void> {
  if (!inDesktop) return Promise.resolve(noop);
  return listenEvent<AgentBrowserEvent>("agent-browser", callback);
}

export const agentBrowserOpen = (url: string, newTab: boolean) =>
  agentCommand<{ url?: string; readOnly?: boolean }>("agent_browser_open", { url, newTab });

export const agentBrowserCall = (op: string, args: Record<string, unknown> = {}) =>
  agentCommand<Record<string, unknown>>("agent_browser_call", { op, args });

export const agentBrowserWaitFor = (ms: number, text: string | null) =>
  agentCommand<Record<string, unknown>>("agent_browser_wait", { ms, text });

export const agentBrowserScreenshot = (maxPx: number) =>
  agentCommand<{ image: string; width: number; height: number; vw: number }>("agent_browser_screenshot", {
    maxPx,
  });

export const agentBrowserTab = (op: "list" | "select" | "close", id?: string) =>
  agentCommand<AgentTabsState>("agent_browser_tab", id === undefined ? { op } : { op, id });

export const agentBrowserGoUrl = (url: string, newTab: boolean) =>
  agentCommand<AgentTabsState>("agent_browser_go", { url, newTab });

/** Brings the agent browser forward; false when that failed. */
export async function agentBrowserShow(): Promise<boolean> {
  try {
    await agentCommand("agent_browser_show");
    return true;
  } catch {
    return false;
  }
}

export const agentBrowserHuman = (on: boolean) =>
  inDesktop ? quiet("agent_browser_human", { on }) : Promise.resolve();
/** Back, forward or reload in the active tab; a refusal (no tab, the human's control) is thrown. */
export const agentBrowserNav = (op: "back" | "forward" | "reload") =>
  agentCommand<unknown>("agent_browser_nav", { op });
export const agentBrowserPanel = (place: {
  x: number;
  y: number;
  width: number;
  height: number;
  visible: boolean;
}) => (inDesktop ? quiet("agent_browser_panel", place) : Promise.resolve());
export const agentBrowserClose = () => (inDesktop ? quiet("agent_browser_close") : Promise.resolve());
export const agentBrowserConfig = (domains: string[]) =>
  inDesktop ? quiet("agent_browser_config", { domains }) : Promise.resolve();
