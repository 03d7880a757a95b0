// The site chat's part of a turn (the turn itself is core/service/turn.ts): its reducer, which
// applies the stream's events to the message list (text pieces come joined, in batches), and the
// picture-run status of an answer whose pictures the service draws after its text.
import type { StreamEvent } from "../core/service/stream";
import type { Attachment, ChatMessage } from "../core/types";

export const DRAWING_TEXT = "Рисую картинки для сайта…";

/** The picture-run status of an answer whose pictures the service draws after its text. */
export interface SiteImageRun {
  id: string;
  t: string;
  done?: number;
  n?: number;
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

/** The message list after one event of a turn (the question's new id is set by the turn). */
export function applySiteEvent(list: ChatMessage[], ev: StreamEvent): ChatMessage[] {
  const id = str(ev.id);
  switch (ev.e) {
    case "text": {
      const t = str(ev.t);
      return id && t ? patch(list, id, (m) => ({ ...m, content: m.content + t })) : list;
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
