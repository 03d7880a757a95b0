// Chat messages built from the events of a service stream: each event checked field by field, then
// applied to the message list, with the pending registry and the chat list's titles kept in step.
import type { StreamEvent } from "../service/stream";
import type { Attachment, ChatMessage, MediaEntry, MediaRef, SourceRef } from "../types";
import { trackPending } from "./pending";
import { updateChats } from "./state";
import { isText } from "../service/read";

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

function sourceList(v: unknown): SourceRef[] | null {
  if (!Array.isArray(v)) return null;
  return v
    .filter((s): s is Record<string, unknown> => !!s && typeof s === "object" && isText(s.url))
    .map((s) => ({ url: s.url as string, title: isText(s.title) ? s.title : "" }));
}

function mediaList(v: unknown): MediaEntry[] | null {
  if (!Array.isArray(v)) return null;
  const out: MediaEntry[] = [];
  for (const m of v) {
    if (!m || typeof m !== "object") continue;
    const r = m as Record<string, unknown>;
    if ((r.type !== "image" && r.type !== "video" && r.type !== "audio") || !isText(r.url)) continue;
    out.push({
      type: r.type,
      url: r.url,
      ...(isText(r.title) ? { title: r.title } : {}),
      ...(isText(r.cover) ? { cover: r.cover } : {}),
      ...(isText(r.lyrics) ? { lyrics: r.lyrics } : {}),
      ...(r.ref && typeof r.ref === "object" && !Array.isArray(r.ref) ? { ref: r.ref as MediaRef } : {}),
    });
  }
  return out;
}

/** The event as one the reducer acts on, or null (unknown code, or a field of the wrong kind). */
export function toChatEvent(ev: StreamEvent): ChatStreamEvent | null {
  if (ev.e === "title")
    return isText(ev.chatId) && isText(ev.title) ? { e: "title", chatId: ev.chatId, title: ev.title } : null;
  if (!isText(ev.id)) return null;
  const id = ev.id;
  switch (ev.e) {
    case "start":
      return {
        e: "start",
        id,
        model: isText(ev.model) ? ev.model : "",
        ...(isText(ev.auto) ? { auto: ev.auto } : {}),
      };
    case "text":
    case "reasoning":
      return isText(ev.t) ? { e: ev.e, id, t: ev.t } : null;
    case "sources": {
      const s = sourceList(ev.s);
      return s ? { e: "sources", id, s } : null;
    }
    case "tools":
      return { e: "tools", id, log: ev.log };
    case "media": {
      const media = mediaList(ev.media);
      return media ? { e: "media", id, media, ...(isText(ev.t) ? { t: ev.t } : {}) } : null;
    }
    case "pending":
    case "done":
      return { e: ev.e, id };
    case "error":
      return { e: "error", id, message: isText(ev.message) ? ev.message : "" };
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

// ---- a streamed answer, one update per frame ----------------------------------------------------

/** Runs `update` once, at the next frame of the page. */
export type FrameScheduler = (update: () => void) => void;

const nextFrame: FrameScheduler = (update) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => update());
  else setTimeout(update, 16);
};

/** The text of one message that arrived since the last update (null: none of that kind). */
interface TextSoFar {
  content: string | null;
  reasoning: string | null;
}

/**
 * The message list of a stream being read. Text and reasoning pieces are gathered per message and
 * joined to it once per frame, so that a piece costs no copy of the message and the screen renders
 * once per frame, not once per event; any other event applies the gathered text first, so the order
 * of events holds. `onUpdate` receives the new list at most once per frame; `flush` applies and
 * reports at once (at the end of the stream).
 */
export class StreamedMessages {
  private list: ChatMessage[];
  private readonly gathered = new Map<string, TextSoFar>();
  private changed = false;
  private scheduled = false;
  private lastId: string | null = null;
  private lastSo: TextSoFar | undefined;

  constructor(
    messages: ChatMessage[],
    private readonly onUpdate: (messages: ChatMessage[]) => void,
    private readonly groupId?: string | null,
    private readonly effects: ReducerEffects = defaultEffects,
    private readonly schedule: FrameScheduler = nextFrame,
  ) {
    this.list = messages;
  }

  /** The list with everything received so far. */
  get messages(): ChatMessage[] {
    this.joinGathered();
    return this.list;
  }

  push(event: StreamEvent): void {
    if ((event.e === "text" || event.e === "reasoning") && isText(event.id) && isText(event.t)) {
      // Pieces come in runs for one message: the last one's record is at hand without a lookup.
      let so = event.id === this.lastId ? this.lastSo : this.gathered.get(event.id);
      if (!so) {
        so = { content: null, reasoning: null };
        this.gathered.set(event.id, so);
      }
      this.lastId = event.id;
      this.lastSo = so;
      if (event.e === "text") so.content = (so.content ?? "") + event.t;
      else so.reasoning = (so.reasoning ?? "") + event.t;
      this.request();
      return;
    }
    this.joinGathered();
    const next = applyStreamEvent(this.list, event, this.groupId, this.effects);
    if (next === this.list) return;
    this.list = next;
    this.changed = true;
    this.request();
  }

  flush(): void {
    this.joinGathered();
    if (!this.changed) return;
    this.changed = false;
    this.onUpdate(this.list);
  }

  private request(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.flush();
    });
  }

  private joinGathered(): void {
    if (this.gathered.size === 0) return;
    let next = this.list;
    for (const [id, so] of this.gathered) {
      const i = next.findIndex((m) => m.id === id);
      if (i < 0) continue;
      if (next === this.list) next = this.list.slice();
      const m = next[i];
      next[i] = {
        ...m,
        ...(so.content !== null ? { content: m.content + so.content } : {}),
        ...(so.reasoning !== null ? { reasoning: (m.reasoning ?? "") + so.reasoning } : {}),
      };
    }
    this.gathered.clear();
    this.lastId = null;
    this.lastSo = undefined;
    if (next === this.list) return;
    this.list = next;
    this.changed = true;
  }
}
