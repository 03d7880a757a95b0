// One chat turn, the same for every screen that asks a model: the question shown at once under a
// temporary id, the answer stream applied in batches, stopping, the prompt and its attachments given
// back on any failure before an answer started, answers the stream left unfinished ended, and the
// balance refreshed afterwards. A screen gives it the request body, the list it writes to and its
// reducer; the turn writes only into the list of the place that started it, even when the screen
// has moved on to another one meanwhile.
import { ApiError, NoConnectionError } from "./api";
import { EventBatcher, pageTimers, type BufferedEvent, type Timers } from "./batch";
import { newRid, stopOnServer, streamChat, type StreamEvent } from "./stream";
import { sendPageEvent } from "../events";
import type { Attachment, ChatMessage } from "../types";

export const STOPPED_TEXT = "Остановлено";
export const CUT_ANSWER_TEXT = "Связь прервалась - ответ не дописан";

export type MessageList = ChatMessage[];

export interface TurnQuestion {
  text: string;
  attachments: Attachment[];
  /** Kept with the temporary question (the studio's media options). */
  params?: Record<string, unknown> | null;
}

/** What a turn knows while it runs, for the screen's `onEvent`. */
export interface TurnProgress {
  readonly rid: string;
  /** The question's id: the temporary one until the service names it. */
  readonly questionId: string | null;
  readonly chatId: string | null;
  readonly started: ReadonlySet<string>;
}

export interface TurnScreen {
  /** Changes the list of the place that started the turn. */
  update(change: (list: MessageList) => MessageList): void;
  /** The screen's reducer: the list after one event (text pieces come joined). */
  reduce(list: MessageList, event: StreamEvent, questionId: string | null, merge: boolean): MessageList;
  /** Sees every event but text pieces as it arrives, before it is batched (new chat, title, …). */
  onEvent?(event: StreamEvent, turn: TurnProgress): void;
  /** A failed turn's prompt and attachments, back into the composer. */
  giveBack?(question: TurnQuestion): void;
  /** A failure to show; the screen shows it as userText(error). */
  onFailure?(error: unknown, end: TurnEnd): void;
}

export interface TurnRequest {
  /**
   * The request body, or a function of the turn's request id that builds it. The turn sends its
   * request id as `rid` in every body: its stop names that id, and the service stops only an id
   * it was sent.
   */
  body: Record<string, unknown> | ((rid: string) => Record<string, unknown>);
  /** The question shown meanwhile; null when the turn answers a question already in the list. */
  question: TurnQuestion | null;
  /** The id of the question answered when `question` is null. */
  questionId?: string | null;
  /** Whether the new answer replaces those it merges (the `start` event is marked). */
  merge?: boolean;
  /**
   * What becomes of answers still streaming when the stream ends without their end: "end" marks
   * them as cut (an error, text or not), "settle" keeps those with text as done and marks those
   * without as `emptyText`, "keep" leaves them to the screen (chat follows them live).
   */
  unfinished?: "end" | "settle" | "keep";
  /** With "settle": the error of an unfinished answer that got no text. */
  emptyText?: string;
  /** The streaming route (default /api/chat). */
  path?: string;
  /** Sees this turn's events as the screen's `onEvent` does, after it. */
  onEvent?(event: StreamEvent, turn: TurnProgress): void;
}

/**
 * How a turn ended: answered; stopped by the person; refused by the service; lost before any answer
 * started (the question is gone); cut after answers started (they stay, unfinished or ended).
 */
export type TurnEnd = "done" | "stopped" | "refused" | "lost" | "cut";

export interface TurnResult {
  end: TurnEnd;
  rid: string;
  chatId: string | null;
  questionId: string | null;
  /** Answers that started in this turn. */
  started: string[];
  /** Answers that started and got no done, error or pending event. */
  unfinished: string[];
  /** Whether any answer ended with `done`. */
  answered: boolean;
  error?: unknown;
}

export type StreamSend = (
  path: string,
  body: unknown,
  onEvent: (event: StreamEvent) => void,
  signal: AbortSignal,
) => Promise<void>;

export interface TurnDeps {
  send: StreamSend;
  timers: Timers;
  now: () => number;
  /** The timers of the answer's batches, when a screen times them otherwise than `timers`. */
  batchTimers?: Timers;
  /** Runs after every turn, in a task of its own: the balance and the chat list are asked again. */
  after: () => void;
}

const defaultDeps: TurnDeps = {
  send: (path, body, onEvent, signal) =>
    path === "/api/chat"
      ? streamChat(body, onEvent, signal)
      : import("./stream").then((m) => m.apiStream(path, body, onEvent, signal)),
  timers: pageTimers,
  now: () => Date.now(),
  after: () => sendPageEvent("turn-end", null),
};

const ENDS = new Set(["done", "error", "pending"]);

/**
 * Marks answers the stream left unfinished: with text as done (and as stopped when `stopped`),
 * without text, or always when `asError`, as an error of `text`.
 */
export function endUnfinished(
  list: MessageList,
  ids: ReadonlySet<string>,
  text: string,
  asError: boolean,
  stopped = false,
): MessageList {
  if (!list.some((m) => m.status === "streaming" && ids.has(m.id))) return list;
  return list.map((m) => {
    if (m.status !== "streaming" || !ids.has(m.id)) return m;
    if (m.content && !asError)
      return stopped ? { ...m, status: "done", stopped: true } : { ...m, status: "done" };
    return { ...m, status: "error", error: text };
  });
}

/** The temporary question of a turn. */
export function tempQuestion(id: string, q: TurnQuestion, now: number): ChatMessage {
  return {
    id,
    role: "user",
    content: q.text,
    model_id: "",
    group_id: null,
    attachments: q.attachments,
    sources: [],
    media: [],
    status: "done",
    created_at: now,
    params: q.params ?? null,
  };
}

/** Runs one turn at a time for a screen. */
export class ChatTurn {
  private controller: AbortController | null = null;
  private rid: string | null = null;
  /** The turn the person stopped. */
  private stopped: AbortController | null = null;
  /** The turn the screen let go: it writes nothing more. */
  private released: AbortController | null = null;
  private disposed = false;
  private progress: { questionId: string | null; started: Set<string> } | null = null;
  private readonly deps: TurnDeps;

  constructor(
    private readonly screen: TurnScreen,
    deps: Partial<TurnDeps> = {},
  ) {
    this.deps = { ...defaultDeps, ...deps };
  }

  get running(): boolean {
    return this.controller !== null;
  }

  /** The ids of the running turn's question and answers (empty between turns). */
  get ids(): ReadonlySet<string> {
    const p = this.progress;
    if (!p) return new Set();
    return p.questionId ? new Set([p.questionId, ...p.started]) : p.started;
  }

  /** The running turn's request id (for a stop the screen sends itself). */
  get currentRid(): string | null {
    return this.rid;
  }

  /** One turn; null when another turn is still running or the screen went away. */
  async run(req: TurnRequest): Promise<TurnResult | null> {
    if (this.controller || this.disposed) return null;
    const { screen, deps } = this;
    const controller = new AbortController();
    this.controller = controller;
    const startedAt = deps.now();
    const rid = newRid(startedAt);
    this.rid = rid;
    const tmpId = req.question ? "tmp-" + startedAt : null;
    const progress = {
      rid,
      questionId: tmpId ?? req.questionId ?? null,
      chatId: null as string | null,
      started: new Set<string>(),
    };
    this.progress = progress;
    const finished = new Set<string>();
    let answered = false;
    const merge = !!req.merge;
    const live = () => !this.disposed && this.released !== controller;

    if (req.question && tmpId) {
      const temp = tempQuestion(tmpId, req.question, startedAt);
      screen.update((list) => [...list, temp]);
    }
    const batcher = new EventBatcher((batch: BufferedEvent[]) => {
      if (!live()) return;
      const qid = progress.questionId;
      screen.update((list) => {
        let next = list;
        for (const { event, merge: m } of batch) next = screen.reduce(next, event, qid, m);
        return next;
      });
    }, deps.batchTimers ?? deps.timers);

    const onEvent = (ev: StreamEvent) => {
      if (!live()) return;
      if (ev.e === "text") {
        batcher.push(ev);
        return;
      }
      if (ev.e === "chat") {
        batcher.flush();
        if (typeof ev.chatId === "string") progress.chatId = ev.chatId;
        const qid = typeof ev.questionId === "string" ? ev.questionId : null;
        if (tmpId && qid && progress.questionId === tmpId) {
          progress.questionId = qid;
          const copies = Array.isArray(ev.attachments) ? (ev.attachments as Attachment[]) : null;
          screen.update((list) =>
            list.map((m) =>
              m.id === tmpId ? { ...m, id: qid, ...(copies ? { attachments: copies } : {}) } : m,
            ),
          );
        }
        screen.onEvent?.(ev, progress);
        req.onEvent?.(ev, progress);
        return;
      }
      const id = typeof ev.id === "string" ? ev.id : null;
      if (id && ev.e === "start") progress.started.add(id);
      if (id && ENDS.has(ev.e)) finished.add(id);
      if (ev.e === "done") answered = true;
      screen.onEvent?.(ev, progress);
      req.onEvent?.(ev, progress);
      batcher.push(ev, merge && ev.e === "start");
    };

    let end: TurnEnd = "done";
    let error: unknown;
    try {
      const body = { ...(typeof req.body === "function" ? req.body(rid) : req.body), rid };
      await deps.send(req.path ?? "/api/chat", body, onEvent, controller.signal);
    } catch (e) {
      error = e;
      if (controller.signal.aborted) end = "stopped";
      else if (e instanceof ApiError) end = "refused";
      else if (progress.started.size === 0) end = "lost";
      else end = "cut";
    }
    batcher.flush();
    if (this.controller === controller) {
      this.controller = null;
      this.progress = null;
    }
    if (this.rid === rid) this.rid = null;
    const unfinished = [...progress.started].filter((id) => !finished.has(id));
    if (end === "done" && unfinished.length > 0) end = "cut";
    if (end === "stopped" && this.stopped !== controller) end = live() ? "lost" : "stopped";

    if (live()) {
      if (end === "refused" || end === "lost") {
        // Nothing of the question stays: it goes back to the composer, answers that never got a
        // word go too.
        const empty = new Set(progress.started);
        screen.update((list) =>
          list.filter((m) => {
            if (req.question && m.id === progress.questionId) return false;
            return !(empty.has(m.id) && m.role === "assistant" && !m.content);
          }),
        );
        if (req.question) screen.giveBack?.(req.question);
        screen.onFailure?.(error ?? new NoConnectionError(), end);
      } else if (end === "stopped") {
        const open = new Set(unfinished);
        screen.update((list) => endUnfinished(list, open, STOPPED_TEXT, false, true));
      } else if (end === "cut" && req.unfinished !== "keep") {
        const open = new Set(unfinished);
        const settle = req.unfinished === "settle";
        const text = settle ? (req.emptyText ?? CUT_ANSWER_TEXT) : CUT_ANSWER_TEXT;
        screen.update((list) => endUnfinished(list, open, text, !settle));
      }
      deps.timers.set(() => deps.after(), 0);
    }
    return {
      end,
      rid,
      chatId: progress.chatId,
      questionId: progress.questionId,
      started: [...progress.started],
      unfinished,
      answered,
      ...(error !== undefined ? { error } : {}),
    };
  }

  /** Stops the running turn, here and at the service (with `ids`, those answers there too). */
  stop(ids?: string[]): void {
    if (!this.controller) return;
    this.stopped = this.controller;
    stopOnServer({ rid: this.rid, ...(ids ? { ids } : {}) });
    this.controller.abort();
  }

  /**
   * Lets the running turn go: its request ends here but not at the service, it writes nothing more,
   * and the next turn may start at once.
   */
  release(): void {
    const controller = this.controller;
    if (!controller) return;
    this.released = controller;
    this.controller = null;
    this.progress = null;
    this.rid = null;
    controller.abort();
  }

  /** The screen went away: the turn is aborted and writes nothing more. */
  dispose(): void {
    this.disposed = true;
    this.controller?.abort();
  }
}
