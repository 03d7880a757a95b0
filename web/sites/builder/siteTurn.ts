// The site chat's part of a turn (the turn itself is core/service/turn.ts): its reducer, which
// applies the stream's events to the message list (text pieces come joined, in batches), and the
// picture-run status of an answer whose pictures the service draws after its text.
import type { StreamEvent } from "../../core/service/stream";
import type { Attachment, ChatMessage } from "../../core/types";
import { maybeNumber, textOrNull } from "../../core/service/read";

export const DRAWING_TEXT = "Рисую картинки для сайта…";
/** How long the text of a streaming answer waits before it is applied (a batch). */
export const TEXT_FLUSH_MS = 80;

/** The picture-run status of an answer whose pictures the service draws after its text. */
export interface SiteImageRun {
  id: string;
  t: string;
  done?: number;
  n?: number;
}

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
  const id = textOrNull(ev.id);
  switch (ev.e) {
    case "text": {
      const t = textOrNull(ev.t);
      return id && t ? patch(list, id, (m) => ({ ...m, content: m.content + t })) : list;
    }
    case "start":
      if (!id || list.some((m) => m.id === id)) return list;
      return [
        ...list,
        siteMessage({ id, role: "assistant", model_id: textOrNull(ev.model) ?? "", status: "streaming" }),
      ];
    case "done":
      return id ? patch(list, id, (m) => ({ ...m, status: "done" })) : list;
    case "error":
      return id
        ? patch(list, id, (m) => ({ ...m, status: "error", error: textOrNull(ev.message) ?? "Ошибка" }))
        : list;
    case "files": {
      const content = textOrNull(ev.content);
      return id && content !== null ? patch(list, id, (m) => ({ ...m, content })) : list;
    }
    case "siteatts": {
      const qid = textOrNull(ev.questionId);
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
  const id = textOrNull(ev.id);
  if (!id) return null;
  const t = textOrNull(ev.t);
  if (ev.phase === "start") return { id, t: t || DRAWING_TEXT, done: 0, n: maybeNumber(ev.n) };
  if (ev.phase === "progress") {
    const done = maybeNumber(ev.done) ?? 0;
    const n = maybeNumber(ev.n);
    return { id, t: DRAWING_TEXT + " " + done + " из " + (n ?? "?"), done, n };
  }
  return { id, t: t ?? "" };
}
