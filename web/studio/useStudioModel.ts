// The session state of one studio form: which session (a service chat by a media model) is open,
// its messages paired into generations, the chosen model, and the generation request itself.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { modelsById, type CatalogModel } from "../core/catalog";
import { onPageEvent, showToast } from "../core/events";
import { api } from "../core/service/api";
import { checked, list, optional, readReply, record, shape, str, textOrNull } from "../core/service/read";
import { ChatTurn } from "../core/service/turn";
import { loadCachedMessages, saveCachedMessages } from "../core/state/cache";
import { applyStreamEvent } from "../core/state/messageReducer";
import { trackPendingMessages } from "../core/state/pending";
import { useAppState } from "../core/state/state";
import type { Attachment, ChatMessage, ChatSummary } from "../core/types";
import {
  pairGenerations,
  rememberModel,
  safeChatId,
  sessionsOf,
  startModelId,
  type StudioGeneration,
  type StudioKind,
  type StudioSeed,
} from "./studioKit";

/** The media options a form sends; the image form's mask is never kept with the question. */
export type MediaOptions = Record<string, unknown> & { mask?: unknown };

export interface StudioModel {
  kind: StudioKind;
  model: CatalogModel | undefined;
  modelId: string;
  setModelId: (id: string) => void;
  chatId: string | null;
  setChatId: (id: string | null) => void;
  sessions: ChatSummary[];
  msgs: ChatMessage[];
  gens: StudioGeneration[];
  loading: boolean;
  busy: boolean;
  generate: (text: string, atts: Attachment[], options: MediaOptions, modelId?: string) => Promise<void>;
  stop: () => void;
  assist: (task: string, text: string) => Promise<string | null>;
}

/** The key of a session's list: its chat id, or the fresh session's own key until the service names it. */
const FRESH = "fresh";
/** The key of a new session's list whose turn still runs after the person started another one. */
const LEFT = "left";

// A chat's messages keyed by their ids; a chat without a list has none.
const readMessages = shape({ messages: optional(list(checked<ChatMessage>({ id: str })), []) });

/**
 * Loaded messages of a session, with the messages of a turn of this form still running there (its
 * question, its answers) kept after them.
 */
export function withRunning(
  loaded: ChatMessage[],
  current: ChatMessage[],
  running: ReadonlySet<string>,
): ChatMessage[] {
  const known = new Set(loaded.map((m) => m.id));
  const kept = current.filter((m) => !known.has(m.id) && (running.has(m.id) || m.id.startsWith("tmp-")));
  return kept.length ? [...loaded, ...kept] : loaded;
}

export function useStudioModel(
  kind: StudioKind,
  { chatId: viewChatId, seed }: { chatId?: string | null; seed?: StudioSeed | null },
): StudioModel {
  const chats = useAppState((s) => s.chats);
  const sessions = useMemo(() => sessionsOf(kind, chats), [kind, chats]);

  // A view chat id that is no plain id opens a fresh session rather than going into a path.
  const asked = viewChatId ? safeChatId(viewChatId) : null;
  const [start] = useState(() => ({
    chatId: asked ?? (!viewChatId && !seed ? (sessions[0]?.id ?? null) : null),
    fresh: !!seed || (!!viewChatId && !asked),
  }));
  const [chatId, setOpenId] = useState<string | null>(start.chatId);
  const [fresh, setFresh] = useState(start.fresh);
  const [modelId, setModel] = useState(() =>
    startModelId(kind, seed?.model, chats.find((c) => c.id === start.chatId)?.model_id),
  );
  const [msgs, setMsgs] = useState<ChatMessage[]>([]);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState(false);

  // Every session's list by its key; the form shows the open one's. A turn writes into the list
  // of the session that started it, whichever is open when its events arrive.
  const lists = useRef(new Map<string, ChatMessage[]>());
  const openRef = useRef(chatId);
  const createdRef = useRef<string | null>(null);

  const keyOf = (id: string | null) => id ?? FRESH;
  const write = useCallback((key: string, change: (list: ChatMessage[]) => ChatMessage[]) => {
    const next = change(lists.current.get(key) ?? []);
    lists.current.set(key, next);
    if (keyOf(openRef.current) === key) setMsgs(next);
  }, []);
  // The ids of this form's running turn when it writes into session `key`.
  const runningIn = (key: string): ReadonlySet<string> =>
    turnRef.current?.running && turnKey.current === key ? turnRef.current.ids : new Set();
  const show = useCallback((id: string | null) => setMsgs(lists.current.get(keyOf(id)) ?? []), []);

  const open = useCallback(
    (id: string | null) => {
      openRef.current = id;
      setOpenId(id);
      show(id);
    },
    [show],
  );

  const setChatId = useCallback(
    (id: string | null) => {
      const safe = id === null ? null : safeChatId(id);
      if (safe === null) {
        setFresh(true);
        // A new session starts empty. A turn still filling the last fresh one keeps its list under
        // a key of its own, and the form does not go back to it when the service names its chat.
        const list = lists.current.get(FRESH);
        lists.current.delete(FRESH);
        if (turnRef.current?.running && turnKey.current === FRESH && list) {
          lists.current.set(LEFT, list);
          turnKey.current = LEFT;
        }
      }
      open(safe);
    },
    [open],
  );

  // A chat list that arrives after the form was shown opens the newest session, unless a fresh
  // start was asked for.
  useEffect(() => {
    if (chatId === null && !fresh && msgs.length === 0 && sessions.length > 0) open(sessions[0].id);
  }, [chatId, fresh, msgs.length, sessions, open]);

  useEffect(() => {
    if (chatId === null) {
      setLoading(false);
      return;
    }
    if (chatId === createdRef.current) {
      // The chat this form's own request created: the stream has filled the list already.
      createdRef.current = null;
      return;
    }
    const id = chatId;
    const current = () => openRef.current === id;
    setLoading(true);
    void (async () => {
      try {
        const cached = await loadCachedMessages(id);
        if (cached && cached.length > 0) write(id, (list) => withRunning(cached, list, runningIn(id)));
        const reply = await api("/api/chats/" + encodeURIComponent(id));
        const messages = readReply(reply, readMessages).messages;
        write(id, (list) => withRunning(messages, list, runningIn(id)));
        trackPendingMessages(messages);
        void saveCachedMessages(id, messages);
      } catch (e) {
        if (current()) showToast(e);
      } finally {
        if (current()) setLoading(false);
      }
    })();
  }, [chatId, write]);

  useEffect(
    () =>
      onPageEvent("msg-update", (m) => {
        if (!m || typeof m.id !== "string") return;
        for (const [key, list] of lists.current) {
          if (list.some((x) => x.id === m.id))
            write(key, (l) => l.map((x) => (x.id === m.id ? { ...x, ...m } : x)));
        }
      }),
    [write],
  );

  // The form's turns: one at a time, ended when the form goes.
  const turnRef = useRef<ChatTurn | null>(null);
  const turnKey = useRef(FRESH);
  if (turnRef.current === null) {
    turnRef.current = new ChatTurn({
      update: (change) => write(turnKey.current, change),
      reduce: (list, ev, questionId) => applyStreamEvent(list, ev, questionId),
      onEvent: (ev) => {
        if (ev.e !== "chat") return;
        const newChat = safeChatId(ev.chatId);
        const from = turnKey.current;
        if (!newChat || (from !== FRESH && from !== LEFT)) return;
        // The new session got its chat: its list moves under the chat's id, and the form follows
        // it only when that session is still the one shown.
        const list = lists.current.get(from) ?? [];
        lists.current.delete(from);
        lists.current.set(newChat, list);
        turnKey.current = newChat;
        if (from === FRESH && openRef.current === null) {
          createdRef.current = newChat;
          open(newChat);
          setFresh(false);
        }
      },
      onFailure: (e) => showToast(e),
    });
  }
  useEffect(() => () => turnRef.current?.dispose(), []);

  const setModelId = useCallback(
    (id: string) => {
      setModel(id);
      rememberModel(kind, id);
    },
    [kind],
  );

  const generate = useCallback(
    async (text: string, atts: Attachment[], options: MediaOptions, model: string = modelId) => {
      const turn = turnRef.current!;
      if (turn.running) return;
      const { mask: _mask, ...params } = options;
      const startedIn = openRef.current;
      turnKey.current = keyOf(startedIn);
      setBusy(true);
      const result = await turn.run({
        body: { models: [model], content: text, attachments: atts, chatId: startedIn, media: options },
        question: { text, attachments: atts, params },
        unfinished: "end",
      });
      setBusy(false);
      const key = turnKey.current;
      if (result?.end === "done" && key !== FRESH) void saveCachedMessages(key, lists.current.get(key) ?? []);
    },
    [modelId],
  );

  const stop = useCallback(() => turnRef.current?.stop(), []);

  const assist = useCallback(async (task: string, text: string): Promise<string | null> => {
    if (!text.trim()) {
      showToast("Сначала опишите идею");
      return null;
    }
    try {
      return textOrNull(record(await api("/api/assist", { body: { task, text } })).text);
    } catch (e) {
      showToast(e);
      return null;
    }
  }, []);

  const gens = useMemo(() => pairGenerations(msgs), [msgs]);

  return {
    kind,
    model: modelsById[modelId],
    modelId,
    setModelId,
    chatId,
    setChatId,
    sessions,
    msgs,
    gens,
    loading,
    busy,
    generate,
    stop,
    assist,
  };
}
