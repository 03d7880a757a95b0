// The page's application state (who is signed in, the chat list, whether that is known yet), its
// subscribers, and the refreshing of user and chat list from the service with the page cache behind them.
import { useSyncExternalStore } from "react";
import { api, hasToken, sessionExpired } from "../service/api";
import { checked, list, optional, readReply, shape, str } from "../service/read";
import { onPageEvent } from "../events";
import { cacheGet, cacheSet, clearLocalData, setPrivateChatCheck } from "./cache";
import type { ChatSummary, MeInfo } from "../types";

export interface AppState {
  me: MeInfo | null;
  chats: ChatSummary[];
  // null while booting, false when signed out, true when signed in.
  authed: boolean | null;
}

let state: AppState = { me: null, chats: [], authed: null };
const subscribers = new Set<() => void>();

setPrivateChatCheck((chatId) => state.chats.some((c) => c.id === chatId && !!c.private));

export function getAppState(): AppState {
  return state;
}

export function setAppState(patch: Partial<AppState>): void {
  state = { ...state, ...patch };
  for (const notify of [...subscribers]) notify();
}

export function subscribeAppState(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

// Renders the calling component again when the selected value changes (compared by identity).
export function useAppState<T>(selector: (s: AppState) => T): T {
  return useSyncExternalStore(
    subscribeAppState,
    () => selector(state),
    () => selector(state),
  );
}

// Private chats never reach the page cache.
function cacheChats(chats: readonly ChatSummary[]): Promise<void> {
  return cacheSet(
    "chats",
    chats.filter((c) => !c.private),
  );
}

export function updateChats(change: (chats: ChatSummary[]) => ChatSummary[]): void {
  const chats = change(state.chats);
  setAppState({ chats });
  void cacheChats(chats);
}

export async function loadCachedAppState(): Promise<void> {
  const [me, chats] = await Promise.all([cacheGet<MeInfo>("me"), cacheGet<ChatSummary[]>("chats")]);
  const patch: Partial<AppState> = {};
  if (me && typeof me === "object") patch.me = me;
  if (Array.isArray(chats)) patch.chats = chats;
  if (Object.keys(patch).length) setAppState(patch);
}

// A chat of the list is keyed by its id; its other fields are read where they are shown.
const chatSummary = checked<ChatSummary>({ id: str });

export async function refreshChats(): Promise<void> {
  try {
    const chats = readReply(await api("/api/chats"), shape({ chats: list(chatSummary) })).chats;
    setAppState({ chats });
    await cacheChats(chats);
  } catch {
    // The previous list stays; the offline banner reports connection trouble.
  }
}

export async function searchChats(text: string): Promise<ChatSummary[]> {
  try {
    const reply = await api("/api/chats?q=" + encodeURIComponent(text));
    return readReply(reply, shape({ chats: optional(list(chatSummary), []) })).chats;
  } catch {
    return [];
  }
}

// GET /api/me. A null user while signed in ends the session. Another user's id than the one the page
// knew (for example the cached user of the last start) means someone else signed in: the earlier user's
// cached chats and messages and the local work data go, and the chat list is fetched again.
export async function refreshMe(): Promise<void> {
  let me: MeInfo;
  try {
    me = readReply(await api("/api/me"), checked<MeInfo>());
  } catch {
    return;
  }
  const user = me.user ?? null;
  if (hasToken() && !user && state.authed === true) {
    void sessionExpired();
    return;
  }
  const knownId = state.me?.user?.id;
  if (knownId && user?.id && user.id !== knownId) {
    await clearLocalData().catch(() => {});
    setAppState({ chats: [] });
    void refreshChats();
  }
  setAppState({ me });
  await cacheSet("me", me);
}

// Every chat turn, on any screen, ends with the balance and the chat list asked again.
if (typeof window !== "undefined") {
  onPageEvent("turn-end", () => {
    void refreshMe();
    void refreshChats();
  });
}
