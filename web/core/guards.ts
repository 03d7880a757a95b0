// Guards that keep a page inside a desktop window from behaving like a browser tab (links to other sites
// go to the system browser, reload and browser shortcuts do nothing, the context menu appears only where
// it helps), and the platform marks on the document element that the one style sheet keys on.
import { inDesktop, isMac, isWindows } from "./host/transport";
import { openExternal } from "./desktop";

// Where the page's own context menu stays allowed.
export const CONTEXT_MENU_ALLOWED =
  "input, textarea, [contenteditable], .md, .bubble, .tr-text, .cm-editor, pre, code, .err, .vm-subs";

/** The schemes a link may open in the system browser or mail and phone programs. */
export const EXTERNAL_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

export interface GuardEnv {
  desktop: boolean;
  mac: boolean;
  windows: boolean;
  open: (url: string) => Promise<unknown> | unknown;
}

declare global {
  interface Window {
    __qeltGuards?: boolean;
  }
}

function openQuietly(env: GuardEnv, url: string): void {
  try {
    Promise.resolve(env.open(url)).catch(() => {});
  } catch {
    // Opening in the system browser is best effort.
  }
}

function linkOf(target: EventTarget | null): HTMLAnchorElement | null {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return (el?.closest("a[href]") as HTMLAnchorElement | null) ?? null;
}

function resolveLink(link: HTMLAnchorElement): URL | null {
  const raw = link.getAttribute("href") ?? "";
  if (!raw || raw.startsWith("#") || raw.toLowerCase().startsWith("javascript:")) return null;
  try {
    return new URL(raw, location.href);
  } catch {
    return null;
  }
}

export function onLinkClick(env: GuardEnv, e: MouseEvent): void {
  if (e.defaultPrevented || e.button !== 0) return;
  const link = linkOf(e.target);
  if (!link) return;
  const url = resolveLink(link);
  if (!url || url.origin === location.origin) return;
  e.preventDefault();
  if (EXTERNAL_SCHEMES.has(url.protocol)) openQuietly(env, url.href);
}

export function onMiddleClick(env: GuardEnv, e: MouseEvent): void {
  if (e.button !== 1) return;
  const link = linkOf(e.target);
  if (!link) return;
  e.preventDefault();
  const url = resolveLink(link);
  if (url && (url.protocol === "http:" || url.protocol === "https:") && url.origin !== location.origin) {
    openQuietly(env, url.href);
  }
}

function letterOf(e: KeyboardEvent): string {
  if (e.code.startsWith("Key")) return e.code.slice(3);
  return e.key.length === 1 ? e.key.toUpperCase() : e.key;
}

// Whether a key press is one of the browser's own shortcuts that must not act in a desktop window.
export function isBlockedKey(env: GuardEnv, e: KeyboardEvent): boolean {
  const cmd = env.mac ? e.metaKey : e.ctrlKey;
  const letter = letterOf(e);
  if (e.key === "F5") return true;
  if (cmd && !e.altKey && letter === "R") return true;
  if (!env.windows) return false;
  if (e.altKey && !cmd && (e.key === "ArrowLeft" || e.key === "ArrowRight")) return true;
  if (["BrowserBack", "BrowserForward", "BrowserRefresh", "F3", "F7", "F12"].includes(e.key)) return true;
  if (cmd && !e.shiftKey && !e.altKey && ["F", "P", "G", "U", "J", "H"].includes(letter)) return true;
  if (cmd && e.shiftKey && (["I", "J", "C", "O"].includes(letter) || e.key === "Delete")) return true;
  return false;
}

export function onContextMenu(e: MouseEvent): void {
  if (e.defaultPrevented) return;
  const target = e.target instanceof Element ? e.target : null;
  if (target?.closest(CONTEXT_MENU_ALLOWED)) return;
  const selection = window.getSelection();
  if (selection && selection.toString().length > 0) return;
  e.preventDefault();
}

// Elements marked with this attribute move the window when dragged with the primary button (desktop
// shell only); controls inside them keep their own clicks, and so do menus, pickers and dialogs that
// open inside a region (with all their text).
export const DRAG_REGION_ATTR = "data-drag-region";
const INTERACTIVE = [
  "button, a[href], input, textarea, select, label, summary, [contenteditable]",
  "[role=button], [role=tab], [role=checkbox], [role=switch], [role=slider], [role=combobox]",
  "[role=dialog], [role=menu], [role=menuitem], [role=listbox], [role=option], [aria-haspopup]",
  ".picker, .ctx",
].join(", ");

export function isDragStart(e: MouseEvent): boolean {
  if (e.button !== 0 || e.defaultPrevented) return false;
  const target = e.target instanceof Element ? e.target : null;
  const region = target?.closest(`[${DRAG_REGION_ATTR}]`);
  if (!target || !region) return false;
  const control = target.closest(INTERACTIVE);
  return !(control && region.contains(control));
}

function startWindowDrag(): void {
  void import("./host/window").then((w) => w.startDragging()).catch(() => {});
}

// How far the pointer moves with the button held before a press on a drag region becomes a move.
const DRAG_SLOP = 4;

/**
 * Starts a window move when a press on a bare drag region (see `isDragStart`) is followed by motion
 * with the primary button still held: a click alone never moves the window, and a move is never
 * asked for once the button is up. Returns the function that removes the listeners.
 */
export function watchWindowDrags(target: Document, start: () => void = startWindowDrag): () => void {
  let pressed: { x: number; y: number } | null = null;
  const down = (e: MouseEvent) => {
    pressed = isDragStart(e) ? { x: e.screenX, y: e.screenY } : null;
  };
  const move = (e: MouseEvent) => {
    if (!pressed) return;
    if ((e.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    if (Math.abs(e.screenX - pressed.x) < DRAG_SLOP && Math.abs(e.screenY - pressed.y) < DRAG_SLOP) return;
    pressed = null;
    start();
  };
  const up = () => {
    pressed = null;
  };
  target.addEventListener("mousedown", down);
  target.addEventListener("mousemove", move);
  target.addEventListener("mouseup", up);
  return () => {
    target.removeEventListener("mousedown", down);
    target.removeEventListener("mousemove", move);
    target.removeEventListener("mouseup", up);
  };
}

const defaultEnv = (): GuardEnv => ({
  desktop: inDesktop,
  mac: isMac,
  windows: isWindows,
  open: openExternal,
});

// Installs the guards once per page; later calls do nothing.
export function installGuards(env: GuardEnv = defaultEnv()): void {
  if (window.__qeltGuards) return;
  window.__qeltGuards = true;
  document.addEventListener("click", (e) => onLinkClick(env, e));
  document.addEventListener("auxclick", (e) => onMiddleClick(env, e), true);
  if (!env.desktop) return;
  window.addEventListener(
    "keydown",
    (e) => {
      if (isBlockedKey(env, e)) e.preventDefault();
    },
    true,
  );
  window.addEventListener(
    "mouseup",
    (e) => {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    },
    true,
  );
  document.addEventListener("contextmenu", onContextMenu);
  watchWindowDrags(document);
}

interface HighEntropyNavigator {
  userAgentData?: { getHighEntropyValues(hints: string[]): Promise<{ platformVersion?: string }> };
}

// Sets data-os, and data-effect="mica" in the desktop shell on a Windows whose platform version is 13
// or more (the translucent window material is then in use).
export async function markPlatform(env: Omit<GuardEnv, "open"> = defaultEnv()): Promise<void> {
  const root = document.documentElement;
  root.dataset.os = env.mac ? "mac" : env.windows ? "win" : "other";
  if (!env.desktop || !env.windows) return;
  try {
    const data = (navigator as Navigator & HighEntropyNavigator).userAgentData;
    if (!data) return;
    const { platformVersion } = await data.getHighEntropyValues(["platformVersion"]);
    const major = parseInt(String(platformVersion ?? "").split(".")[0], 10);
    if (major >= 13) root.dataset.effect = "mica";
  } catch {
    // Without the version the window keeps its plain backdrop.
  }
}
