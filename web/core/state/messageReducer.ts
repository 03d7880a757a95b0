// Chat messages built from the events of a service stream: each event checked field by field, then
// applied to the message list, with the pending registry and the chat list's titles kept in step.
import type { StreamEvent } from "../service/stream";
import type { Attachment, ChatMessage, MediaEntry, SourceRef } from "../types";
import { trackPending } from "./pending";
import { updateChats } from "./state";

/** The events that change chat messages, checked field by field. */
export type ChatStreamEvent =
  | { e: "start"; id: string; model: string; auto?: string }
  | { e: "text"; id: string; t: string }
  | { e: "reasoning"; id: string; t: string }
  | { e: "sources"; id: string; s: SourceRef[] }
  | { e: "tools"; id: string; log: unknown }
  | { e: "media"; id: string; media: MediaEntry[]; t?: string }
  | { e: "pending"; id: string }
  | { e: "done"; id: string }
  | { e: "error"; id: string; message: string }
  | { e: "title"; chatId: string; title: string };

const str = (v: unknown): v is string => typeof v === "string";

function sourceList(v: unknown): SourceRef[] | null {
  if (!Array.isArray(v)) return null;
  return v
    .filter((s): s is Record<string, unknown> => !!s && typeof s === "object" && str(s.url))
    .map((s) => ({ url: s.url as string, title: str(s.title) ? s.title : "" }));
}

function mediaList(v: unknown): MediaEntry[] | null {
  if (!Array.isArray(v)) return null;
  const out: MediaEntry[] = [];
  for (const m of v) {
    if (!m || typeof m !== "object") continue;
    const r = m as Record<string, unknown>;
    if ((r.type !== "image" && r.type !== "video" && r.type !== "audio") || !str(r.url)) continue;
    out.push({
      type: r.type,
      url: r.url,
      ...(str(r.title) ? { title: r.title } : {}),
      ...(str(r.cover) ? { cover: r.cover } : {}),
    });
  }
  return out;
}

/** The event as one the reducer acts on, or null (unknown code, or a field of the wrong kind). */
export function toChatEvent(ev: StreamEvent): ChatStreamEvent | null {
  if (ev.e === "title")
    return str(ev.chatId) && str(ev.title) ? { e: "title", chatId: ev.chatId, title: ev.title } : null;
  if (!str(ev.id)) return null;
  const id = ev.id;
  switch (ev.e) {
    case "start":
      return {
        e: "start",
        id,
        model: str(ev.model) ? ev.model : "",
        ...(str(ev.auto) ? { auto: ev.auto } : {}),
      };
    case "text":
    case "reasoning":
      return str(ev.t) ? { e: ev.e, id, t: ev.t } : null;
    case "sources": {
      const s = sourceList(ev.s);
      return s ? { e: "sources", id, s } : null;
    }
    case "tools":
      return { e: "tools", id, log: ev.log };
    case "media": {
      const media = mediaList(ev.media);
      return media ? { e: "media", id, media, ...(str(ev.t) ? { t: ev.t } : {}) } : null;
    }
    case "pending":
    case "done":
      return { e: ev.e, id };
    case "error":
      return { e: "error", id, message: str(ev.message) ? ev.message : "" };
    default:
      return null;
  }
}

/** What the reducer does beyond the list: the pending registry and the chat list's titles. */
export interface ReducerEffects {
  now(): number;
  trackPending(id: string): void;
  setChatTitle(chatId: string, title: string): void;
}

export const defaultEffects: ReducerEffects = {
  now: () => Date.now(),
  trackPending,
  setChatTitle: (chatId, title) =>
    updateChats((chats) => chats.map((c) => (c.id === chatId ? { ...c, title } : c))),
};

function changeOne(
  messages: ChatMessage[],
  id: string,
  change: (m: ChatMessage) => ChatMessage,
): ChatMessage[] {
  const i = messages.findIndex((m) => m.id === id);
  if (i < 0) return messages;
  const next = messages.slice();
  next[i] = change(messages[i]);
  return next;
}

/** The message list after one stream event; only the message the event names is copied. */
export function applyStreamEvent(
  messages: ChatMessage[],
  event: StreamEvent,
  groupId?: string | null,
  effects: ReducerEffects = defaultEffects,
): ChatMessage[] {
  const ev = toChatEvent(event);
  if (!ev) return messages;
  switch (ev.e) {
    case "start":
      return [
        ...messages,
        {
          id: ev.id,
          role: "assistant",
          content: "",
          model_id: ev.model,
          group_id: groupId ?? null,
          attachments: [] as Attachment[],
          sources: [],
          media: [],
          status: "streaming",
          created_at: effects.now(),
          params: ev.auto !== undefined ? { auto: ev.auto } : null,
        },
      ];
    case "text":
      return changeOne(messages, ev.id, (m) => ({ ...m, content: m.content + ev.t }));
    case "reasoning":
      return changeOne(messages, ev.id, (m) => ({ ...m, reasoning: (m.reasoning ?? "") + ev.t }));
    case "sources":
      return changeOne(messages, ev.id, (m) => ({ ...m, sources: [...m.sources, ...ev.s] }));
    case "tools":
      return changeOne(messages, ev.id, (m) => ({
        ...m,
        params: { ...(m.params ?? {}), mcp: { log: ev.log } },
      }));
    case "media":
      return changeOne(messages, ev.id, (m) => ({
        ...m,
        media: ev.media,
        ...(ev.t ? { content: ev.t } : {}),
      }));
    case "pending":
      return changeOne(messages, ev.id, (m) => {
        effects.trackPending(m.id);
        return { ...m, status: "pending" };
      });
    case "done":
      return changeOne(messages, ev.id, (m) => ({ ...m, status: "done" }));
    case "error":
      return changeOne(messages, ev.id, (m) => ({ ...m, status: "error", error: ev.message }));
    case "title":
      effects.setChatTitle(ev.chatId, ev.title);
      return messages;
    default: {
      const never: never = ev;
      return never;
    }
  }
}
