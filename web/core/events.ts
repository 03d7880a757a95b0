// The page events: what one module of a page tells the others through the window, each with the
// type of its detail. Events between windows go through the desktop shell instead (host/transport).
import type { ChatMessage, LocalFile, MenuItem } from "./types";

/** The browser build's stand-in for a native pop-up menu, shown by the page's FakeMenu. */
export interface FakeMenuRequest {
  items: MenuItem[];
  onPick: (id: string) => void;
  at?: { x: number; y: number };
}

export interface PageEvents {
  /** A notice for the window's toast: a text or an error, shown as userText of it. */
  toast: unknown;
  /** Whether the service answers (false after a failed request, true again after a reply). */
  "net-state": boolean;
  /** The session ended in a browser page (in the shell the host command is sent instead). */
  "session-ended": { expired: boolean };
  /** The number of generations the page is waiting for. */
  "pending-count": number;
  /** A finished generation's message. */
  "msg-update": ChatMessage;
  /** The ids of every model the service added to the built-in catalogue. */
  "catalog-updated": string[];
  /** The browser build asks for a pop-up menu. */
  "fake-menu": FakeMenuRequest;
  /** A view asks the main shell to run an action id; "heroes" opens the characters screen on `seed`. */
  "qelt:cmd": { id: string; seed?: unknown };
  /** Files for the open chat or code view's composer (the screenshot flow). */
  "qelt:attach": LocalFile[];
  /** A search hit waits for the chat view (detail: the chat id; see state/searchHit). */
  "qelt:focus-hit": string;
  /** A chat turn ended, however it ended: the balance and the chat list are asked again. */
  "turn-end": null;
  /** A site's icon changed: every icon picture on the screen loads again. */
  "qelt:site-icon": null;
  /** A file named in an answer: the code editor opens it when it is a file of the project. */
  "qelt:open-file": string;
  /** An audio player starts playing (detail: its key): every other player pauses. */
  "qelt-audio-play": string;
}

export type PageEventName = keyof PageEvents;

export function sendPageEvent<K extends PageEventName>(name: K, detail: PageEvents[K]): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Calls `handler` with the detail of every event `name`; returns the function that stops it. */
export function onPageEvent<K extends PageEventName>(
  name: K,
  handler: (detail: PageEvents[K]) => void,
): () => void {
  const listener = (e: Event) => handler((e as CustomEvent<PageEvents[K]>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

// Any screen may ask for a toast; the window's ToastHost shows it.
export function showToast(textOrError: unknown): void {
  sendPageEvent("toast", textOrError);
}
