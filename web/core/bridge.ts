// The one place where the pages touch the desktop. `window.__qeltHost` is injected by the desktop
// shell into its own views; without it the page runs as the service's ordinary web application and
// every function below does its plain-browser equivalent. Screens test for the shell only through
// `inDesktop`.
//
// The platform services (`plugin:` operations, web/core/platform/*) are loaded on first use, so a page
// in a browser never loads them.

import type { ShortcutMap, ShortcutKind } from "./types";

/** A progress channel: the page creates it, passes it in the arguments, and reads `onmessage`. */
export interface HostChannel {
  readonly id: number;
  onmessage: ((message: unknown) => void) | null;
}

/** What the shell offers on the window object. */
export interface QeltHost {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** The handler receives the event's payload; resolves to the unlisten function. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void> | void;
  Channel: new () => HostChannel;
  /** Values of the running program that the pages need (the service's web-app origin). */
  config?: { serviceOrigin?: string };
}

declare global {
  interface Window {
    __qeltHost?: QeltHost;
  }
}

const host: QeltHost | undefined = typeof window !== "undefined" ? window.__qeltHost : undefined;

/** True when the desktop shell's page interface is present (fixed when this module loads). */
export const inDesktop: boolean = host !== undefined;

const platformText = typeof navigator !== "undefined" ? navigator.platform || navigator.userAgent || "" : "";
export const isMac: boolean = platformText.includes("Mac");
export const isWindows: boolean = platformText.includes("Win");

/** The service's web-app origin as the shell reports it (desktop only), without a trailing "/". */
export function hostServiceOrigin(): string | null {
  const o = host?.config?.serviceOrigin;
  return typeof o === "string" && o ? o.replace(/\/+$/, "") : null;
}

export const uploadLimitMb = 200;
export const lazyThresholdMb = 5;

export const shortcutActionLabels: Record<"quick" | "screen" | "dictate", string> = {
  quick: "Быстрый вопрос",
  screen: "Спросить про экран",
  dictate: "Диктовка (держать)",
};

function needHost(): QeltHost {
  if (!host) throw new Error("Доступно только в приложении");
  return host;
}

/** Errors of commands reach the caller as text, whatever the shell rejected with. */
function errorText(e: unknown): Error {
  if (e instanceof Error) return e;
  if (typeof e === "string") return new Error(e);
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    return new Error((e as { message: string }).message);
  }
  return new Error(String(e));
}

/** Sends a named command (or a "plugin:" operation) to the native side. */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = needHost();
  try {
    return (await h.invoke(name, args)) as T;
  } catch (e) {
    throw errorText(e);
  }
}

/** A new progress channel and its argument text; `onMessage` gets every message in order. */
export function newChannel(onMessage?: (message: unknown) => void): { channel: HostChannel; arg: string } {
  const h = needHost();
  const channel = new h.Channel();
  channel.onmessage = onMessage ?? null;
  return { channel, arg: "__CHANNEL__:" + channel.id };
}

const noop = () => {};

/** Subscribes to a desktop event; resolves to the unsubscribe function (a no-op in a browser). */
export async function listenEvent<T = unknown>(
  name: string,
  callback: (payload: T) => void,
): Promise<() => void> {
  if (!host) return noop;
  return host.listen(name, (payload) => callback(payload as T));
}

/** Sends a desktop event to every window; in a browser, a page event with the payload as detail. */
export async function emitEvent(name: string, payload?: unknown): Promise<void> {
  if (!host) {
    window.dispatchEvent(new CustomEvent(name, { detail: payload }));
    return;
  }
  await host.emit(name, payload);
}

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

/**
 * Turns a promised unsubscribe function into one that may be called at once: called early, it ends
 * the subscription as soon as it exists. A rejected subscription is ignored.
 */
export function deferUnsubscribe(promise: Promise<() => void>): () => void {
  let done = false;
  let unsub: (() => void) | null = null;
  promise.then((fn) => {
    if (done) fn();
    else unsub = fn;
  }, noop);
  return () => {
    if (done) return;
    done = true;
    if (unsub) unsub();
  };
}

// Runs a command whose failure the caller never sees.
async function quiet(name: string, args: Record<string, unknown> = {}): Promise<void> {
  try {
    await invoke(name, args);
  } catch {
    // ignored by design: these are best-effort reports to the shell
  }
}

// ---- command wrappers ------------------------------------------------------------------------

// In a browser the token lives only in this page's memory: page storage would hold it in the clear
// for every script of the origin. A new page recovers it from the session cookie (auth).
let browserToken: string | null = null;

export async function tokenGet(): Promise<string | null> {
  if (!host) return browserToken;
  const t = await invoke<unknown>("token_get");
  return typeof t === "string" && t ? t : null;
}

export async function tokenStore(token: string | null): Promise<void> {
  if (!host) {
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
  if (!host) {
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
  if (!host) {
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
      const n = await import("./platform/notification");
      let granted = await n.isPermissionGranted();
      if (!granted) granted = (await n.requestPermission()) === "granted";
      if (granted) await n.sendNotification({ title, body });
    } catch {
      // not reported
    }
  }
}

export async function setWorkProgress(count: number): Promise<void> {
  if (host) await quiet("set_work_progress", { count });
}

export async function sessionEnded(expired: boolean): Promise<void> {
  if (!host) {
    window.dispatchEvent(new CustomEvent("session-ended", { detail: { expired } }));
    return;
  }
  await quiet("session_ended", { expired });
}

export async function openSitePreview(id: string, url: string, title: string): Promise<void> {
  if (!host) return;
  await invoke("open_site_preview", { id, url, title });
}

export async function pasteText(text: string, restore = false): Promise<"pasted" | "clipboard"> {
  if (!host) {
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
  if (!host) return null;
  return invoke<ShortcutMap>("shortcuts_get");
}

export async function shortcutSet(kind: ShortcutKind, accel: string | null): Promise<ShortcutMap> {
  return invoke<ShortcutMap>("shortcut_set", { kind, accel });
}

export async function shortcutsPause(paused: boolean): Promise<void> {
  if (host) await quiet("shortcuts_pause", { paused });
}

export async function quickShortcutLabel(): Promise<string> {
  if (!host) return isMac ? "⌥ Пробел" : "Alt + Пробел";
  return invoke<string>("quick_shortcut_label");
}

export async function quickHide(): Promise<void> {
  if (host) await invoke("quick_hide");
}

export async function quickResize(height: number): Promise<void> {
  if (host) await invoke("quick_resize", { height });
}

export async function openInMain(chatId: string): Promise<void> {
  if (host) await invoke("open_in_main", { chatId });
}

export async function dictateHide(): Promise<void> {
  if (host) await quiet("dictate_hide");
}

export async function openChatWindow(chatId: string, title?: string | null): Promise<void> {
  if (!host) {
    window.open(location.pathname + "?chat=" + encodeURIComponent(chatId), "_blank", "noopener");
    return;
  }
  await invoke("open_chat_window", { chatId, title: title ?? null });
}

export async function authCallbackTake(): Promise<string | null> {
  if (!host) return null;
  try {
    const r = await invoke<unknown>("auth_callback_take");
    return typeof r === "string" && r ? r : null;
  } catch {
    return null;
  }
}

// ---- platform wrappers -----------------------------------------------------------------------

export async function openExternal(url: string): Promise<void> {
  if (!host) {
    window.open(url, "_blank", "noopener");
    return;
  }
  const { openUrl } = await import("./platform/opener");
  await openUrl(url);
}

export type MenuItem = "-" | { id: string; text: string; danger?: boolean };

/** A native pop-up menu at the pointer; in a browser the page event `fake-menu` asks the in-page menu. */
export async function showNativeMenu(
  items: MenuItem[],
  onPick: (id: string) => void,
  at?: { x: number; y: number },
): Promise<void> {
  if (!host) {
    window.dispatchEvent(new CustomEvent("fake-menu", { detail: { items, onPick, at } }));
    return;
  }
  const { popupMenu } = await import("./platform/menu");
  const id = await popupMenu(items.map((i) => (i === "-" ? i : { id: i.id, text: i.text })));
  if (id) onPick(id);
}

export function autostartSetting(): { get(): Promise<boolean>; set(on: boolean): Promise<void> } {
  if (!host) {
    return {
      get: async () => localStorage.getItem("autostart") === "1",
      set: async (on) => localStorage.setItem("autostart", on ? "1" : "0"),
    };
  }
  return {
    get: async () => (await import("./platform/autostart")).isEnabled(),
    set: async (on) => {
      const a = await import("./platform/autostart");
      await (on ? a.enable() : a.disable());
    },
  };
}

export async function appVersion(): Promise<string> {
  if (!host) return "";
  return (await import("./platform/app")).getVersion();
}

export async function askConfirm(
  text: string,
  { danger, ok }: { danger?: boolean; ok?: string } = {},
): Promise<boolean> {
  if (!host) return window.confirm(text);
  const { ask } = await import("./platform/dialog");
  return ask(text, {
    title: "Квелт",
    kind: danger ? "warning" : "info",
    okLabel: ok ?? "Да",
    cancelLabel: "Отмена",
  });
}

export async function windowControl(op: string): Promise<void> {
  if (!host) return;
  const w = await import("./platform/window");
  if (op === "min") await w.minimize();
  else if (op === "max") await w.toggleMaximize();
  else await w.close();
}

export async function watchMaximized(callback: (maximized: boolean) => void): Promise<() => void> {
  if (!host) return noop;
  const w = await import("./platform/window");
  const report = () => {
    w.isMaximized().then(callback, noop);
  };
  report();
  return w.onResized(report);
}

/** The `chat` query parameter of a solo chat window's address, or null. */
export const soloChatId: string | null =
  typeof location !== "undefined" ? new URLSearchParams(location.search).get("chat") : null;

// ---- key presses -----------------------------------------------------------------------------

const punctuation: Record<string, string> = {
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

function keyPart(code: string): string | null {
  if (code === "Space") return "Space";
  if (code === "Enter" || code === "Tab") return code;
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^F[1-9][0-9]?$/.test(code)) return code;
  return punctuation[code] ?? null;
}

/** A key press as an accelerator text for `shortcutSet` ("Control+Shift+K"), or null. */
export function accelFromKeyEvent(
  e: Pick<KeyboardEvent, "code" | "metaKey" | "ctrlKey" | "altKey" | "shiftKey">,
  mac: boolean = isMac,
): string | null {
  const code = e.code || "";
  if (!code || /^(Shift|Control|Alt|Meta|OS)(Left|Right)?$/.test(code)) return null;
  const key = keyPart(code);
  if (!key) return null;
  const mods: string[] = [];
  if (e.metaKey) mods.push(mac ? "Command" : "Super");
  if (e.ctrlKey) mods.push("Control");
  if (e.altKey) mods.push("Alt");
  if (e.shiftKey) mods.push("Shift");
  if (mods.length === 0 && !/^F[0-9]/.test(key)) return null;
  return [...mods, key].join("+");
}

// ---- local files (web/core/files.ts) ---------------------------------------------------------

export type { LocalFile } from "./files";
export { mimeForName, readLocalFiles, pickFiles, onFileDrop, screenshotCapture } from "./files";
