// One turn of the site chat: the stream events applied to the message list in order, with the text
// chunks batched per message and flushed every 80 ms, so that a long answer with many files does not
// re-render the builder for every chunk.
import type { StreamEvent } from "../core/service/stream";
import type { Attachment, ChatMessage } from "../core/types";
import { pageTimers, type Timers } from "../core/service/batch";

export const TEXT_FLUSH_MS = 80;
export const STOPPED_TEXT = "Остановлено";
export const DRAWING_TEXT = "Рисую картинки для сайта…";

/** The picture-run status of an answer whose pictures the service draws after its text. */
export interface SiteImageRun {
  id: string;
  t: string;
  done?: number;
  n?: number;
}

export interface TurnHooks {
  setMessages(update: (list: ChatMessage[]) => ChatMessage[]): void;
  /** The service created the chat of a new site. */
  onNewChat(chatId: string): void;
  onTitle(chatId: string, title: string): void;
  setImageRun(update: (run: SiteImageRun | null) => SiteImageRun | null): void;
}

const str = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const atts = (v: unknown): Attachment[] | null => (Array.isArray(v) ? (v as Attachment[]) : null);

const patch = (list: ChatMessage[], id: string, change: (m: ChatMessage) => ChatMessage): ChatMessage[] =>
  list.some((m) => m.id === id) ? list.map((m) => (m.id === id ? change(m) : m)) : list;

/** A new message with the fields the site chat reads. */
export function siteMessage(fields: Partial<ChatMessage> & Pick<ChatMessage, "id" | "role">): ChatMessage {
  return {
    content: "",
    model_id: "",
    group_id: null,
    attachments: [],
    sources: [],
    media: [],
    status: "done",
    created_at: Date.now(),
    params: null,
    ...fields,
  };
}

/** The message list after one event other than `text` (the batched one). */
export function applySiteEvent(list: ChatMessage[], ev: StreamEvent, tmpId: string): ChatMessage[] {
  const id = str(ev.id);
  switch (ev.e) {
    case "chat": {
      const qid = str(ev.questionId);
      const given = atts(ev.attachments);
      return patch(list, tmpId, (m) => ({ ...m, id: qid ?? m.id, attachments: given ?? m.attachments }));
    }
    case "start":
      if (!id || list.some((m) => m.id === id)) return list;
      return [
        ...list,
        siteMessage({ id, role: "assistant", model_id: str(ev.model) ?? "", status: "streaming" }),
      ];
    case "done":
      return id ? patch(list, id, (m) => ({ ...m, status: "done" })) : list;
    case "error":
      return id
        ? patch(list, id, (m) => ({ ...m, status: "error", error: str(ev.message) ?? "Ошибка" }))
        : list;
    case "files": {
      const content = str(ev.content);
      return id && content !== null ? patch(list, id, (m) => ({ ...m, content })) : list;
    }
    case "siteatts": {
      const qid = str(ev.questionId);
      const given = atts(ev.attachments);
      return qid && given ? patch(list, qid, (m) => ({ ...m, attachments: given })) : list;
    }
    case "truncated":
      return id ? patch(list, id, (m) => ({ ...m, params: { ...(m.params ?? {}), cut: true } })) : list;
    default:
      return list;
  }
}

/** The picture-run status after a `siteimg` event. */
export function imageRunAfter(ev: StreamEvent): SiteImageRun | null {
  const id = str(ev.id);
  if (!id) return null;
  const t = str(ev.t);
  if (ev.phase === "start") return { id, t: t || DRAWING_TEXT, done: 0, n: num(ev.n) };
  if (ev.phase === "progress") {
    const done = num(ev.done) ?? 0;
    const n = num(ev.n);
    return { id, t: DRAWING_TEXT + " " + done + " из " + (n ?? "?"), done, n };
  }
  return { id, t: t ?? "" };
}

/** Unfinished answers at the end of a turn: "done" with some text, else stopped. */
export function settleMessages(list: ChatMessage[]): ChatMessage[] {
  if (!list.some((m) => m.status === "streaming")) return list;
  return list.map((m) =>
    m.status !== "streaming"
      ? m
      : m.content
        ? { ...m, status: "done" }
        : { ...m, status: "error", error: STOPPED_TEXT },
  );
}

export class SiteTurn {
  private readonly buffers = new Map<string, string>();
  private timer: unknown = null;

  constructor(
    private readonly tmpId: string,
    private readonly hooks: TurnHooks,
    private readonly timers: Timers = pageTimers,
  ) {}

  handle(ev: StreamEvent): void {
    if (ev.e === "text") {
      const id = str(ev.id);
      const t = str(ev.t);
      if (!id || !t) return;
      this.buffers.set(id, (this.buffers.get(id) ?? "") + t);
      if (this.timer === null) {
        this.timer = this.timers.set(() => {
          this.timer = null;
          this.flush();
        }, TEXT_FLUSH_MS);
      }
      return;
    }
    if (ev.e === "reasoning" || ev.e === "status") return;
    this.flush();
    this.hooks.setMessages((list) => applySiteEvent(list, ev, this.tmpId));
    if (ev.e === "chat" && ev.isNew === true && str(ev.chatId)) this.hooks.onNewChat(ev.chatId as string);
    else if (ev.e === "title" && str(ev.chatId) && str(ev.title) !== null) {
      this.hooks.onTitle(ev.chatId as string, ev.title as string);
    } else if (ev.e === "siteimg") this.hooks.setImageRun(() => imageRunAfter(ev));
    else if (ev.e === "files") this.hooks.setImageRun(() => null);
  }

  /** Appends every buffered chunk to its message. */
  flush(): void {
    if (this.timer !== null) {
      this.timers.clear(this.timer);
      this.timer = null;
    }
    if (this.buffers.size === 0) return;
    const chunks = new Map(this.buffers);
    this.buffers.clear();
    this.hooks.setMessages((list) =>
      list.map((m) => (chunks.has(m.id) ? { ...m, content: m.content + chunks.get(m.id) } : m)),
    );
  }

  /** The end of the turn, however it ended. */
  finish(): void {
    this.flush();
    this.hooks.setMessages(settleMessages);
  }
}
