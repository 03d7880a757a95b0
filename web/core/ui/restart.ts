// What the window says after the program reloaded it: the program ends a web process whose page
// stopped answering (a loop in a preview, say) and reloads every window of it with "restarted=hung"
// in the address ("restarted=crash" when the process ended by itself). The frames that show
// content we did not write say while they are shown what they are, so the notice can name what
// hung; drafts come back from their own storage (core/state/drafts).

import { useEffect } from "react";

const LIVE_KEY = "qelt_live_frame";

export type RestartReason = "hung" | "crash";

export interface RestartNoticeInfo {
  reason: RestartReason;
  /** What was shown when the window stopped answering, e.g. "«Просмотр»". */
  what: string | null;
}

function liveFrames(): string[] {
  try {
    const list: unknown = JSON.parse(sessionStorage.getItem(LIVE_KEY) ?? "[]");
    return Array.isArray(list) ? list.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

function writeLiveFrames(list: string[]): void {
  try {
    if (list.length) sessionStorage.setItem(LIVE_KEY, JSON.stringify(list));
    else sessionStorage.removeItem(LIVE_KEY);
  } catch {
    // the notice then names no frame
  }
}

/** Marks a frame with outside content as shown (the latest shown last); the returned function unmarks it. */
export function markLiveFrame(what: string): () => void {
  writeLiveFrames([...liveFrames().filter((w) => w !== what), what]);
  return () => writeLiveFrames(liveFrames().filter((w) => w !== what));
}

/**
 * Reads and clears the restart mark of this page's address (once a page: the address loses it, so
 * a later reload says nothing), with the frame shown last before it.
 */
export function takeRestart(loc: Pick<Location, "href"> = window.location): RestartNoticeInfo | null {
  const url = new URL(loc.href);
  const reason = url.searchParams.get("restarted");
  if (reason !== "hung" && reason !== "crash") return null;
  url.searchParams.delete("restarted");
  try {
    history.replaceState(history.state, "", url.pathname + url.search + url.hash);
  } catch {
    // the mark stays in the address; the notice shows once a page all the same
  }
  const frames = liveFrames();
  writeLiveFrames([]);
  return { reason, what: frames.length ? frames[frames.length - 1] : null };
}

/** The notice's text. */
export function restartText(info: RestartNoticeInfo): string {
  const kept = "Черновики, чаты и файлы на месте.";
  if (info.reason === "crash") return `Страница окна завершилась со сбоем, и окно перезагружено. ${kept}`;
  const what = info.what ?? "Страница окна";
  return `${what} не отвечает: код в нём не возвращает управление. Он остановлен, и окно перезагружено. ${kept}`;
}

/** Marks the frame `what` as shown while the component shows it (null: nothing shown now). */
export function useLiveFrame(what: string | null): void {
  useEffect(() => (what ? markLiveFrame(what) : undefined), [what]);
}
