// The session state of one studio form: which session (a service chat by a media model) is open,
// its messages paired into generations, the chosen model, and the generation request itself.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { modelsById, type CatalogModel } from "../core/catalog";
import { onPageEvent, showToast } from "../core/events";
import { api } from "../core/service/api";
import { streamChat } from "../core/service/stream";
import { loadCachedMessages, saveCachedMessages } from "../core/state/cache";
import { applyStreamEvent } from "../core/state/messageReducer";
import { trackPendingMessages } from "../core/state/pending";
import { refreshChats, refreshMe, useAppState } from "../core/state/state";
import type { Attachment, ChatDetail, ChatMessage, ChatSummary } from "../core/types";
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

const isAbort = (e: unknown) => e instanceof Error && e.name === "AbortError";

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

  const openRef = useRef(chatId);
  const msgsRef = useRef(msgs);
  const createdRef = useRef<string | null>(null);
  const abortRef = useRef<AbortController | null>(null);

  const update = useCallback((change: (list: ChatMessage[]) => ChatMessage[]) => {
    msgsRef.current = change(msgsRef.current);
    setMsgs(msgsRef.current);
  }, []);

  const open = useCallback((id: string | null) => {
    openRef.current = id;
    setOpenId(id);
  }, []);

  const setChatId = useCallback(
    (id: string | null) => {
      const safe = id === null ? null : safeChatId(id);
      if (safe === null) setFresh(true);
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
      update(() => []);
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
        if (current() && cached && cached.length > 0) update(() => cached);
        const detail = await api<ChatDetail>("/api/chats/" + encodeURIComponent(id));
        if (!current()) return;
        const messages = Array.isArray(detail?.messages) ? detail.messages : [];
        update(() => messages);
        trackPendingMessages(messages);
        void saveCachedMessages(id, messages);
      } catch (e) {
        if (current()) showToast(e);
      } finally {
        if (current()) setLoading(false);
      }
    })();
  }, [chatId, update]);

  useEffect(
    () =>
      onPageEvent("msg-update", (m) => {
        if (!m || typeof m.id !== "string") return;
        if (!msgsRef.current.some((x) => x.id === m.id)) return;
        update((list) => list.map((x) => (x.id === m.id ? { ...x, ...m } : x)));
      }),
    [update],
  );

  useEffect(() => () => abortRef.current?.abort(), []);

  const setModelId = useCallback(
    (id: string) => {
      setModel(id);
      rememberModel(kind, id);
    },
    [kind],
  );

  const generate = useCallback(
    async (text: string, atts: Attachment[], options: MediaOptions, model: string = modelId) => {
      if (abortRef.current) return;
      const { mask: _mask, ...params } = options;
      const now = Date.now();
      const tmpId = "tmp-" + now;
      update((list) => [
        ...list,
        {
          id: tmpId,
          role: "user",
          content: text,
          model_id: "",
          group_id: null,
          attachments: atts,
          sources: [],
          media: [],
          status: "done",
          created_at: now,
          params,
        },
      ]);
      const controller = new AbortController();
      abortRef.current = controller;
      setBusy(true);
      let questionId = tmpId;
      try {
        await streamChat(
          { models: [model], content: text, attachments: atts, chatId: openRef.current, media: options },
          (ev) => {
            if (ev.e === "chat") {
              if (typeof ev.questionId === "string") questionId = ev.questionId;
              const newChat = safeChatId(ev.chatId);
              if (newChat && (ev.isNew || openRef.current === null)) {
                createdRef.current = newChat;
                open(newChat);
                setFresh(false);
              }
              const copies = Array.isArray(ev.attachments) ? (ev.attachments as Attachment[]) : null;
              update((list) =>
                list.map((m) =>
                  m.id === tmpId ? { ...m, id: questionId, ...(copies ? { attachments: copies } : {}) } : m,
                ),
              );
              return;
            }
            update((list) => applyStreamEvent(list, ev, questionId));
          },
          controller.signal,
        );
        const id = openRef.current;
        if (id) void saveCachedMessages(id, msgsRef.current);
      } catch (e) {
        update((list) => list.filter((m) => m.id !== tmpId));
        if (!controller.signal.aborted && !isAbort(e)) showToast(e);
      } finally {
        if (abortRef.current === controller) abortRef.current = null;
        setBusy(false);
        void refreshMe();
        void refreshChats();
      }
    },
    [modelId, open, update],
  );

  const stop = useCallback(() => abortRef.current?.abort(), []);

  const assist = useCallback(async (task: string, text: string): Promise<string | null> => {
    if (!text.trim()) {
      showToast("Сначала опишите идею");
      return null;
    }
    try {
      const reply = await api<{ text?: unknown }>("/api/assist", { body: { task, text } });
      return typeof reply?.text === "string" ? reply.text : null;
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
