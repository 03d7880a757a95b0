// The hand-over of a search hit to the chat view: the palette records which message matched, and the
// chat view, once it shows that chat, scrolls to the message and marks the text.
import { sendPageEvent } from "../events";

export interface SearchSnippet {
  text: string;
  at: number;
  len: number;
}

export interface PendingHit {
  chatId: string;
  messageId: string;
  query: string;
}

let pendingHit: PendingHit | null = null;

/** Stores the hit and tells the chat view with the page event `qelt:focus-hit` (detail: the chat id). */
export function setPendingHit(chatId: string, messageId: string, query: string): void {
  pendingHit = { chatId, messageId, query };
  sendPageEvent("qelt:focus-hit", chatId);
}

/** The stored hit, once, when it belongs to that chat. */
export function takePendingHit(chatId: string): PendingHit | null {
  if (!pendingHit || pendingHit.chatId !== chatId) return null;
  const hit = pendingHit;
  pendingHit = null;
  return hit;
}

/** The matched text of a search snippet ("" without one). */
export function snippetHit(snippet: SearchSnippet | null | undefined): string {
  if (!snippet || typeof snippet.text !== "string") return "";
  const at = Math.max(0, Math.floor(Number(snippet.at) || 0));
  const len = Math.max(0, Math.floor(Number(snippet.len) || 0));
  return snippet.text.slice(at, at + len);
}
