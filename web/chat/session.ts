// One chat screen's conversation: loading a chat (cached copy and service copy in parallel), sending
// turns with the streamed reply applied in batches, stopping, following answers that are still
// being written after the stream was lost, compaction, the memory offer, and the composer's text,
// attachments and uploads. The screen's components only render this state and call its methods.
import { replaceEqualDeep } from "@tanstack/react-query";
import { ApiError, NoConnectionError, api, apiRead } from "../core/service/api";
import { ChatTurn, tempQuestion, type TurnDeps, type TurnEnd, type TurnResult } from "../core/service/turn";
import { userText } from "../core/text/errors";
import { download, saveBytesAs, upload, uploadCancel } from "../core/service/transfers";
import { notifyOpen } from "../core/desktop";
import { loadCachedMessages, saveCachedMessages } from "../core/state/cache";
import { memoryRelease } from "./memoryRelease";
import { draftKey, readDraft, writeDraft } from "../core/state/drafts";
import { autoModelId, modelsById } from "../core/catalog";
import { showToast } from "../core/events";
import type { LocalFile } from "../core/files";
import { trackPending, trackPendingMessages } from "../core/state/pending";
import { setPendingHit, takePendingHit } from "../core/state/searchHit";
import { getAppState, refreshChats, refreshMe } from "../core/state/state";
import { applyStreamEvent } from "../core/state/messageReducer";
import { followLive, stopOnServer, type StreamEvent } from "../core/service/stream";
import type { Attachment, ChatDetail, ChatMessage } from "../core/types";
import { pageTimers, type Timers } from "../core/service/batch";
import { newChipId } from "./composerText";
import { focusMessage } from "./focusHit";
import { DEFAULT_CODE_MODEL, agentModel, askThreeModels, isCodeModel } from "./models";
import { Store } from "../core/state/store";
import { exportFileName, type MessageThread } from "./threads";
import type { AgentController, AgentLogEntry } from "./agent/controller";
import { checked, filled, isFilled, list, num, optional, record, shape, str } from "../core/service/read";

export const ANSWER_NOTIFY_MIN_MS = 8_000;
export const LIVE_BATCH_MS = 50;
export const CUT_ANSWER_TEXT = "Связь прервалась - ответ не получен";
export const CUT_QUESTION_TEXT = "Связь прервалась - вопрос вернулся в поле ввода, отправьте его ещё раз";
export const NOTHING_TO_COMPACT_TEXT = "Сжимать пока нечего - сначала поговорите с моделью";

/** The record of an assistant the chat was started with (the user's own or a public one). */
export interface AssistantRecord {
  id: string;
  name: string;
  avatar?: string;
  description?: string;
  starters?: string[];
  model_id?: string;
  search?: boolean;
}

/** Who a built-in assistant is: its name, its description and the model that answers. */
export interface BuiltinIdentity {
  name: string;
  description: string;
  model: string;
}

/** The start data of a new chat. */
export interface ChatSeed {
  text?: string;
  model?: string;
  prefill?: string;
  atts?: Attachment[];
  private?: boolean;
  assistant?: string;
  asst?: AssistantRecord;
  /** A built-in assistant's identity, for the greeting, the header and the placeholder. */
  builtin?: BuiltinIdentity;
  projectId?: string;
  projectName?: string;
}

export interface ChatSendRequest {
  text: string;
  models: string[];
  attachments?: Attachment[];
  answerTo?: string;
  replace?: string;
  merge?: string[];
}

/** A question's versions: the one shown, how many, and per version its chat and question. */
export interface QuestionVersions {
  n: number;
  total: number;
  chats: string[];
  msgs: string[];
}

export const VARIANT_FAILED_TEXT = "Не удалось переключить вариант";

export interface ChatSettings {
  title: string;
  branches: { id: string }[];
  project: { id?: string; name?: string } | null;
  share: string | null;
  private: 0 | 1;
  assistant: string | null;
  alts: ChatDetail["alts"];
  versions: ChatDetail["versions"];
}

export const defaultSettings: ChatSettings = {
  title: "",
  branches: [],
  project: null,
  share: null,
  private: 0,
  assistant: null,
  alts: {},
  versions: {},
};

export interface MemoryOffer {
  id: string;
  fact: string;
  chatId: string;
}

export interface ChatState {
  chatId: string | null;
  messages: ChatMessage[];
  settings: ChatSettings;
  model: string;
  compare: string[] | null;
  privateSwitch: boolean;
  searchSwitch: boolean;
  busy: boolean;
  compacting: boolean;
  memory: MemoryOffer | null;
  /** The name of the user's assistant for the header, fetched when only its id is known. */
  assistantName: string | null;
}

export interface ProgressChip {
  id: string;
  name: string;
  pct: number;
}

export interface ComposerState {
  text: string;
  attachments: Attachment[];
  uploading: number;
  chips: ProgressChip[];
  /** Bumped when the field should take the focus. */
  focusTick: number;
}

export interface ChatSessionOptions {
  code?: boolean;
  seed?: ChatSeed | null;
  onCreated?: (chatId: string) => void;
  hasFocus?: () => boolean;
  now?: () => number;
  timers?: Timers;
  turn?: Partial<TurnDeps>;
}

interface CacheSnapshot {
  chatId: string;
  messages: ChatMessage[];
  private: boolean;
}

const isCompactMarker = (m: ChatMessage) => !!m.params?.compact;

function changeOne(list: ChatMessage[], id: string, change: (m: ChatMessage) => ChatMessage): ChatMessage[] {
  const i = list.findIndex((m) => m.id === id);
  if (i < 0) return list;
  const next = list.slice();
  next[i] = change(list[i]);
  return next;
}

/**
 * The service's list with each message shown already kept as the same object where nothing in it
 * changed (the page's cached copy of the chat came first), so that the list renders again only
 * what did change.
 */
function keepUnchanged(shown: ChatMessage[], incoming: ChatMessage[]): ChatMessage[] {
  if (shown.length === 0) return incoming;
  const byId = new Map(shown.map((m) => [m.id, m]));
  return incoming.map((m) => {
    const was = byId.get(m.id);
    return was ? replaceEqualDeep(was, m) : m;
  });
}

/** The chat's reducer: a stream event on the list; the new answer of a merge is marked merged. */
export function chatReducer(
  list: ChatMessage[],
  ev: StreamEvent,
  questionId: string | null,
  merge: boolean,
): ChatMessage[] {
  const next = applyStreamEvent(list, ev, questionId);
  if (!merge || ev.e !== "start" || !isFilled(ev.id)) return next;
  return changeOne(next, ev.id, (m) => ({ ...m, params: { ...(m.params ?? {}), merged: true } }));
}

/** A live-follow event on the list: snapshots and file lists replace, the rest goes to the reducer. */
function applyLiveEvent(list: ChatMessage[], id: string, ev: StreamEvent): ChatMessage[] {
  if (ev.e === "snapshot") {
    return changeOne(list, id, (m) => ({
      ...m,
      content: typeof ev.content === "string" ? ev.content : m.content,
      ...(typeof ev.reasoning === "string" && ev.reasoning ? { reasoning: ev.reasoning } : {}),
      ...(Array.isArray(ev.sources) ? { sources: ev.sources as ChatMessage["sources"] } : {}),
    }));
  }
  if (ev.e === "files") {
    return typeof ev.content === "string"
      ? changeOne(list, id, (m) => ({ ...m, content: ev.content as string }))
      : list;
  }
  return applyStreamEvent(list, ev);
}

function settingsOf(detail: Partial<ChatDetail> & Record<string, unknown>): ChatSettings {
  const project =
    detail.project && typeof detail.project === "object" ? (detail.project as ChatSettings["project"]) : null;
  return {
    title: typeof detail.title === "string" ? detail.title : "",
    branches: Array.isArray(detail.branches)
      ? (detail.branches as { id: string }[]).filter((b) => isFilled(b?.id))
      : [],
    project,
    share: isFilled(detail.share) ? detail.share : null,
    private: detail.private ? 1 : 0,
    assistant: isFilled(detail.assistant) ? detail.assistant : null,
    alts: detail.alts && typeof detail.alts === "object" ? detail.alts : {},
    versions: detail.versions && typeof detail.versions === "object" ? detail.versions : {},
  };
}

/** The model a loaded chat continues with. */
function modelOfChat(modelId: unknown, code: boolean): string {
  const m = typeof modelId === "string" ? modelsById[modelId] : undefined;
  if (m && (!code || isCodeModel(m))) return m.id;
  return code ? DEFAULT_CODE_MODEL : autoModelId;
}

/** The live session that created each chat, so that a view started afresh for it can carry on. */
const createdBy = new Map<string, ChatSession>();

// A chat as the service sends it: its messages keyed by their ids (a chat without a list has none
// to show), the rest read where it is used.
const readChat = checked<ChatDetail & Record<string, unknown>>({
  messages: optional(list(checked<ChatMessage>({ id: str })), undefined),
});

/** The session that created `chatId` in this page and still runs, for a new view of that chat. */
export function sessionOfCreatedChat(chatId: string | null, code: boolean): ChatSession | null {
  const s = chatId ? createdBy.get(chatId) : undefined;
  return s && s.isCode === code ? s : null;
}

export class ChatSession {
  readonly state: Store<ChatState>;
  readonly composer: Store<ComposerState>;
  /** Whether the list keeps scrolling to the newest content (the list shares this flag). */
  stick: { current: boolean } = { current: true };

  private readonly code: boolean;
  private readonly seed: ChatSeed | null;
  private readonly now: () => number;
  private readonly timers: Timers;
  private readonly hasFocus: () => boolean;
  private onCreated?: (chatId: string) => void;

  private createdHere: string | null = null;
  private readonly ownStreams = new Set<string>();
  private readonly follows = new Map<string, AbortController>();
  private readonly turn: ChatTurn;
  /** The agent of this screen; while it is on, the composer sends tasks to it. */
  agent: AgentController | null = null;
  private agentTurn = false;
  private loadSeq = 0;
  private disposed = false;
  private readonly unwatchMemory: () => void;
  private seedSent = false;
  private seedTimer: unknown = null;
  private mounts = 0;
  private detachTimer: unknown = null;

  constructor(opts: ChatSessionOptions = {}) {
    this.code = !!opts.code;
    this.seed = opts.seed ?? null;
    this.now = opts.now ?? (() => Date.now());
    this.timers = opts.timers ?? pageTimers;
    this.unwatchMemory = memoryRelease.watch(() => this.busy);
    this.hasFocus = opts.hasFocus ?? (() => document.hasFocus());
    this.onCreated = opts.onCreated;
    this.turn = new ChatTurn(
      {
        update: (change) => this.setMessages(change),
        reduce: chatReducer,
        giveBack: (q) => this.giveBack(q.text, q.attachments),
        onFailure: (e, end) => this.turnFailed(e, end),
      },
      { timers: this.timers, now: this.now, ...opts.turn },
    );
    const seed = this.seed;
    this.state = new Store<ChatState>({
      chatId: null,
      messages: [],
      settings: defaultSettings,
      model: this.code
        ? DEFAULT_CODE_MODEL
        : (seed?.model ?? seed?.builtin?.model ?? seed?.asst?.model_id ?? autoModelId),
      compare: null,
      privateSwitch: !!seed?.private,
      searchSwitch: false,
      busy: false,
      compacting: false,
      memory: null,
      assistantName: null,
    });
    this.composer = new Store<ComposerState>({
      text: seed ? (seed.prefill ?? "") : readDraft(draftKey(this.code, null)),
      attachments: seed?.atts ?? [],
      uploading: 0,
      chips: [],
      focusTick: 0,
    });
  }

  get isCode(): boolean {
    return this.code;
  }

  get chatSeed(): ChatSeed | null {
    return this.seed;
  }

  setOnCreated(cb: ((chatId: string) => void) | undefined): void {
    this.onCreated = cb;
  }

  // ---- list changes ------------------------------------------------------------------------------

  private setMessages(change: (list: ChatMessage[]) => ChatMessage[]): void {
    if (this.disposed) return;
    const before = this.state.get().messages;
    this.state.update((s) => {
      const messages = change(s.messages);
      return messages === s.messages ? s : { ...s, messages };
    });
    if (this.state.get().messages !== before) this.reconcileFollows();
  }

  /** Merges a finished message from elsewhere (the pending registry, another window) by id. */
  mergeMessage(message: ChatMessage): void {
    if (!message || !isFilled(message.id)) return;
    this.setMessages((list) => changeOne(list, message.id, (m) => ({ ...m, ...message })));
  }

  private isPrivate(): boolean {
    const s = this.state.get();
    return s.privateSwitch || s.settings.private === 1;
  }

  /** Caches the list of the current chat; a private chat is never written (its entry is cleared). */
  private cacheList(): void {
    const list = this.cacheSnapshot();
    if (list) this.writeCache(list);
  }

  /** What cacheList writes, as the list stands now (null without a chat). */
  private cacheSnapshot(): CacheSnapshot | null {
    const { chatId, messages } = this.state.get();
    return chatId ? { chatId, messages, private: this.isPrivate() } : null;
  }

  private writeCache({ chatId, messages, private: hidden }: CacheSnapshot): void {
    void saveCachedMessages(chatId, messages, { private: hidden }).catch(() => {});
  }

  private refreshBusy(): void {
    const busy = this.turn.running || this.agentTurn || this.follows.size > 0;
    if (this.state.get().busy !== busy) this.state.patch({ busy });
  }

  // ---- loading -----------------------------------------------------------------------------------

  /** Shows a chat (or a new one for null). The id of the chat this screen just created only takes effect. */
  open(chatId: string | null): void {
    if (chatId && chatId === this.createdHere) {
      if (this.state.get().chatId !== chatId) this.state.patch({ chatId });
      return;
    }
    const closed = this.state.get().chatId;
    if (closed && closed !== chatId) memoryRelease.afterClose();
    const seq = ++this.loadSeq;
    this.stick.current = true;
    this.restoreDraft(chatId);
    if (!chatId) {
      this.state.patch({ chatId: null, messages: [], settings: defaultSettings });
      this.reconcileFollows();
      this.focusComposer();
      const text = this.seed?.text;
      if (text && text.trim() && !this.seedSent && this.seedTimer === null) {
        // On the next tick, so that a screen mounted and at once removed again sends nothing.
        this.seedTimer = this.timers.set(() => {
          this.seedTimer = null;
          if (this.disposed || this.seedSent) return;
          this.seedSent = true;
          void this.sendChat({
            text,
            models: [this.seed?.model ?? autoModelId],
            attachments: this.seed?.atts ?? [],
          });
        }, 0);
      }
      return;
    }
    this.state.patch({ chatId, messages: [], settings: defaultSettings });
    this.reconcileFollows();
    let serviceArrived = false;
    const current = () => seq === this.loadSeq && !this.disposed;

    void loadCachedMessages(chatId).then(
      (cached) => {
        // A copy that comes after the service's is older than what is shown: it is dropped.
        if (!current() || serviceArrived || !cached) return;
        this.setMessages(() => cached);
      },
      () => {},
    );
    void apiRead("/api/chats/" + encodeURIComponent(chatId), readChat).then(
      (detail) => {
        if (!current()) return;
        serviceArrived = true;
        const messages = Array.isArray(detail.messages) ? detail.messages : [];
        const settings = settingsOf(detail);
        this.state.patch({ settings, model: modelOfChat(detail.model_id, this.code) });
        this.setMessages((shown) => keepUnchanged(shown, messages));
        trackPendingMessages(messages);
        void saveCachedMessages(chatId, messages, { private: settings.private === 1 }).catch(() => {});
        this.fetchAssistantName(settings.assistant);
        this.takeSearchHit(80);
      },
      (e: unknown) => {
        if (current()) showToast(e instanceof Error ? e.message : e);
      },
    );
  }

  /** A message of this chat found by search: the list stops following the bottom and shows it. */
  takeSearchHit(delayMs: number): void {
    const chatId = this.state.get().chatId;
    const hit = chatId ? takePendingHit(chatId) : null;
    if (!hit) return;
    this.stick.current = false;
    this.timers.set(() => {
      if (!this.disposed) focusMessage(hit.messageId, hit.query);
    }, delayMs);
  }

  private fetchAssistantName(id: string | null): void {
    if (!id || this.seed?.asst || !/^as_[a-z0-9]{8,40}$/.test(id)) return;
    void api("/api/assistants/" + id).then(
      (reply) => {
        const name = record(reply).name;
        if (!this.disposed && isFilled(name)) this.state.patch({ assistantName: name });
      },
      () => {},
    );
  }

  // ---- sending -----------------------------------------------------------------------------------

  get busy(): boolean {
    return this.state.get().busy;
  }

  /** The request body of POST /api/chat; fields without a value are left out. */
  requestBody(req: ChatSendRequest, rid: string): Record<string, unknown> {
    const s = this.state.get();
    const body: Record<string, unknown> = {
      models: req.models,
      content: req.text,
      attachments: req.attachments ?? [],
    };
    if (s.chatId) body.chatId = s.chatId;
    if (req.answerTo) body.answerTo = req.answerTo;
    if (req.merge && req.merge.length > 0) body.merge = req.merge;
    body.rid = rid;
    if (req.replace) body.replace = req.replace;
    if (this.code) body.code = true;
    if (this.seed?.asst?.search || s.searchSwitch) body.search = true;
    if (!s.chatId) {
      if (s.privateSwitch) body.private = true;
      if (this.seed?.assistant) body.assistant = this.seed.assistant;
      if (this.seed?.projectId) body.projectId = this.seed.projectId;
    }
    return body;
  }

  /** One turn. Does nothing while another turn runs. */
  async sendChat(req: ChatSendRequest): Promise<void> {
    if (this.turn.running || this.disposed) return;
    this.stick.current = true;
    const startedAt = this.now();
    const attachments = req.attachments ?? [];
    const merging = !!req.merge && req.merge.length > 0;
    const isNew = !this.state.get().chatId;
    let asked: { chatId: string; questionId: string } | null = null;
    let createdChatId: string | null = null;
    const onEvent = (ev: StreamEvent): void => {
      if (ev.e === "chat") {
        if (isNew && isFilled(ev.chatId)) {
          this.createdHere = ev.chatId;
          createdBy.set(ev.chatId, this);
          createdChatId = ev.chatId;
          this.state.patch({ chatId: ev.chatId });
        }
        const chatId = this.state.get().chatId;
        if (
          !req.answerTo &&
          !merging &&
          !this.code &&
          !this.isPrivate() &&
          req.text.trim() &&
          isFilled(ev.questionId) &&
          chatId
        ) {
          asked = { chatId, questionId: ev.questionId };
        }
      } else if (ev.e === "auto") {
        if (isFilled(ev.model)) this.state.patch({ model: ev.model });
      } else if (ev.e === "start" && isFilled(ev.id)) {
        this.ownStreams.add(ev.id);
      }
    };
    if (this.state.get().memory !== null) this.state.patch({ memory: null });
    const running = this.turn.run({
      body: (rid) => this.requestBody(req, rid),
      question: req.answerTo ? null : { text: req.text, attachments },
      questionId: req.answerTo ?? null,
      merge: merging,
      // The stream ended before these answers did: live following takes them over.
      unfinished: "keep",
      onEvent,
    });
    this.refreshBusy();
    const result = await running;
    if (!result || this.disposed) return;
    this.finishTurn(result, startedAt, asked, createdChatId);
  }

  private finishTurn(
    result: TurnResult,
    startedAt: number,
    asked: { chatId: string; questionId: string } | null,
    createdChatId: string | null,
  ): void {
    for (const id of result.started) this.ownStreams.delete(id);
    const stopped = result.end === "stopped";
    let cache = true;
    if (stopped) {
      // The turn ended its own answers; the followed ones the stop also went to count as stopped.
      this.setMessages((list) =>
        list.some((m) => m.status === "streaming")
          ? list.map((m) => (m.status === "streaming" ? { ...m, status: "done", stopped: true } : m))
          : list,
      );
    } else if (result.end === "cut") {
      cache = false;
      this.reconcileFollows();
    }
    this.refreshBusy();
    if (createdChatId) this.onCreated?.(createdChatId);

    const chatId = this.state.get().chatId;
    if (result.answered && !stopped && !this.hasFocus() && this.now() - startedAt > ANSWER_NOTIFY_MIN_MS) {
      const title = getAppState().chats.find((c) => c.id === chatId)?.title;
      void notifyOpen("Ответ готов", title ? `«${title}»` : "Квелт закончил отвечать", {
        action: chatId ? "open-chat" : null,
        arg: chatId,
      }).catch(() => {});
    }

    // The turn is over once its last state is in the store. What follows caches the list and asks
    // about memory in a task of its own: the screen takes the final answer first, and does not wait
    // for the whole list to be serialised into the cache.
    const list = cache ? this.cacheSnapshot() : null;
    const ask = result.answered && !stopped ? asked : null;
    this.timers.set(() => {
      if (list) this.writeCache(list);
      if (ask && !this.disposed) void this.askMemory(ask);
    }, 0);
  }

  /** A failed turn's toast: the service's refusal, a lost connection, or a question sent back. */
  private turnFailed(e: unknown, end: TurnEnd): void {
    if (end === "refused" || e instanceof NoConnectionError) showToast(userText(e));
    else showToast(CUT_QUESTION_TEXT);
  }

  /**
   * Puts a failed question back: its text only into an empty field (text typed meanwhile is kept),
   * its attachments beside those the composer holds now.
   */
  private giveBack(text: string, attachments: Attachment[]): void {
    this.composer.update((c) => {
      const known = new Set(c.attachments.map((a) => a.url));
      const back = attachments.filter((a) => !known.has(a.url));
      return {
        ...c,
        text: c.text.trim() === "" ? text : c.text,
        attachments: back.length ? [...back, ...c.attachments] : c.attachments,
        focusTick: c.focusTick + 1,
      };
    });
  }

  private async askMemory(asked: { chatId: string; questionId: string }): Promise<void> {
    try {
      const r = record(await api("/api/memory/suggest", { body: asked }));
      if (!this.disposed && isFilled(r.id) && isFilled(r.fact)) {
        this.state.patch({ memory: { id: r.id, fact: r.fact, chatId: asked.chatId } });
      }
    } catch {
      // no offer then
    }
  }

  /** The user's answer to the memory offer; the card goes at once. */
  async answerMemory(yes: boolean): Promise<void> {
    const offer = this.state.get().memory;
    if (!offer) return;
    this.state.patch({ memory: null });
    try {
      await api("/api/memory/suggest", { body: { id: offer.id, yes } });
      if (yes) showToast("Запомнил - учтут все модели во всех чатах");
    } catch {
      if (yes) showToast("Не получилось сохранить");
    }
  }

  /** The stop button: the service stops the turn and the followed answers; the turn's request ends. */
  stopChat(): void {
    if (this.agent?.busy) return this.agent.stop();
    const ids = [...this.follows.keys()];
    if (this.turn.running) this.turn.stop(ids);
    else stopOnServer({ rid: null, ids });
  }

  // ---- live following ----------------------------------------------------------------------------

  private reconcileFollows(): void {
    if (this.disposed) return;
    const list = this.state.get().messages;
    const ids = new Set(list.map((m) => m.id));
    for (const [id, ctl] of this.follows) {
      if (!ids.has(id)) {
        ctl.abort();
        this.follows.delete(id);
      }
    }
    for (const m of list) {
      if (
        m.role === "assistant" &&
        m.status === "streaming" &&
        !m.id.startsWith("tmp-") &&
        !isCompactMarker(m) &&
        !this.ownStreams.has(m.id) &&
        !this.follows.has(m.id)
      ) {
        void this.followStreamingMessage(m.id);
      }
    }
    this.refreshBusy();
  }

  /** Follows one answer that the service is still writing, until it ends. */
  async followStreamingMessage(id: string): Promise<void> {
    if (this.follows.has(id) || this.disposed) return;
    const controller = new AbortController();
    this.follows.set(id, controller);
    this.refreshBusy();
    let buffer: StreamEvent[] = [];
    let timer: unknown = null;
    const flush = () => {
      if (timer !== null) this.timers.clear(timer);
      timer = null;
      const batch = buffer;
      buffer = [];
      if (batch.length && !controller.signal.aborted) {
        this.setMessages((list) => batch.reduce((l, ev) => applyLiveEvent(l, id, ev), list));
      }
    };
    const result = await followLive(
      id,
      (ev) => {
        if (ev.e === "start" || ev.e === "title") return;
        buffer.push(ev);
        if (timer === null) timer = this.timers.set(flush, LIVE_BATCH_MS);
      },
      controller.signal,
    );
    if (controller.signal.aborted || this.disposed) {
      if (timer !== null) this.timers.clear(timer);
      return;
    }
    flush();
    this.setMessages((list) =>
      changeOne(list, id, (m) => {
        if (result) return { ...m, ...result };
        if (m.status !== "streaming") return m;
        return m.content ? { ...m, status: "done" } : { ...m, status: "error", error: CUT_ANSWER_TEXT };
      }),
    );
    this.cacheList();
    if (result?.status === "pending") trackPending(result.id);
    void refreshMe();
    if (this.follows.get(id) === controller) this.follows.delete(id);
    this.refreshBusy();
  }

  // ---- the composer ------------------------------------------------------------------------------

  /** An empty composer gets back the draft kept for the chat (after a reload of the window). */
  private restoreDraft(chatId: string | null): void {
    if (this.composer.get().text) return;
    const draft = readDraft(draftKey(this.code, chatId));
    if (draft) this.composer.patch({ text: draft });
  }

  setText(text: string): void {
    this.composer.patch({ text });
    writeDraft(draftKey(this.code, this.state.get().chatId), text);
  }

  focusComposer(): void {
    this.composer.update((c) => ({ ...c, focusTick: c.focusTick + 1 }));
  }

  removeAttachment(url: string): void {
    this.composer.update((c) => ({ ...c, attachments: c.attachments.filter((a) => a.url !== url) }));
  }

  setAttachments(change: Attachment[] | ((atts: Attachment[]) => Attachment[])): void {
    this.composer.update((c) => ({
      ...c,
      attachments: typeof change === "function" ? change(c.attachments) : change,
    }));
  }

  /** Uploads files one after another; each result joins the attachments, each failure is a toast. */
  async uploadAttachments(files: LocalFile[]): Promise<void> {
    for (const file of files) {
      this.composer.update((c) => ({ ...c, uploading: c.uploading + 1 }));
      const lazy = !!file.path && file.data.length === 0;
      const chip: ProgressChip | null = lazy ? { id: newChipId(this.now()), name: file.name, pct: 0 } : null;
      if (chip) this.composer.update((c) => ({ ...c, chips: [...c.chips, chip] }));
      try {
        const att = await upload(
          file,
          null,
          chip
            ? {
                id: chip.id,
                onProgress: (sent, total) => {
                  const pct = total > 0 ? Math.round((sent / total) * 100) : 0;
                  this.composer.update((c) => ({
                    ...c,
                    chips: c.chips.map((x) => (x.id === chip.id ? { ...x, pct } : x)),
                  }));
                },
              }
            : {},
        );
        this.composer.update((c) => ({ ...c, attachments: [...c.attachments, att] }));
      } catch (e) {
        const message = e instanceof Error ? e.message : String(e);
        if (message !== "cancelled") showToast(`${file.name}: ${message}`);
      } finally {
        this.composer.update((c) => ({
          ...c,
          uploading: c.uploading - 1,
          chips: chip ? c.chips.filter((x) => x.id !== chip.id) : c.chips,
        }));
      }
    }
  }

  cancelUpload(chipId: string): void {
    void uploadCancel(chipId).catch(() => {});
  }

  /** The models a question goes to now: the compare set, else the selected model. */
  currentModels(): string[] {
    const s = this.state.get();
    return s.compare && s.compare.length > 0 ? s.compare : [s.model];
  }

  /** Takes the text and attachments out of the composer and sends them; false when nothing went. */
  sendComposer(): boolean {
    const c = this.composer.get();
    const text = c.text.trim();
    if ((!text && c.attachments.length === 0) || this.busy || c.uploading > 0) return false;
    const attachments = c.attachments;
    this.composer.patch({ text: "", attachments: [] });
    writeDraft(draftKey(this.code, this.state.get().chatId), "");
    if (this.agent?.on && !this.code) void this.sendAgentTask(text, attachments);
    else void this.sendChat({ text, models: this.currentModels(), attachments });
    return true;
  }

  /** A task for the agent: the question and the agent's answer with its step log, as in a turn. */
  async sendAgentTask(text: string, attachments: Attachment[] = []): Promise<void> {
    const agent = this.agent;
    if (!agent || this.busy || this.disposed) return;
    this.agentTurn = true;
    this.stick.current = true;
    const startedAt = this.now();
    const tmpId = "tmp-" + startedAt;
    const temp = tempQuestion(tmpId, { text, attachments }, startedAt);
    this.setMessages((list) => [...list, temp]);
    this.refreshBusy();
    const s = this.state.get();
    const isNew = !s.chatId;
    const body: Record<string, unknown> = {
      model: agentModel(s.model),
      content: text,
      chatId: s.chatId,
      attachments,
    };
    if (agent.economy) body.economy = true;
    if (isNew && s.privateSwitch) body.private = true;
    if (isNew && this.seed?.projectId) body.projectId = this.seed.projectId;
    let questionId: string | null = null;
    let answerId: string | null = null;
    let createdChatId: string | null = null;
    let chatSeen = false;
    const onLog = (messageId: string | null, entry: AgentLogEntry) => {
      const id = messageId ?? answerId;
      if (!id) return;
      this.setMessages((list) =>
        changeOne(list, id, (m) => {
          const prev = m.params?.agent;
          const log = Array.isArray(prev?.log) ? (prev.log as AgentLogEntry[]) : [];
          const i = log.findIndex((e) => e.id === entry.id);
          const next = i < 0 ? [...log, entry] : log.map((e, j) => (j === i ? entry : e));
          return {
            ...m,
            params: { ...(m.params ?? {}), agent: { status: prev?.status ?? "running", log: next } },
          };
        }),
      );
    };
    const onEvent = (ev: StreamEvent) => {
      if (this.disposed) return;
      if (ev.e === "chat") {
        chatSeen = true;
        if (isNew && isFilled(ev.chatId)) {
          createdChatId = ev.chatId;
          this.createdHere = ev.chatId;
          createdBy.set(ev.chatId, this);
          this.state.patch({ chatId: ev.chatId });
        }
        if (isFilled(ev.questionId)) {
          const qid = ev.questionId;
          questionId = qid;
          const atts = Array.isArray(ev.attachments) ? (ev.attachments as Attachment[]) : null;
          this.setMessages((list) =>
            changeOne(list, tmpId, (m) => ({ ...m, id: qid, ...(atts ? { attachments: atts } : {}) })),
          );
        }
      } else if (ev.e === "start" && isFilled(ev.id)) {
        const id = ev.id;
        answerId = id;
        this.ownStreams.add(id);
        this.setMessages((list) =>
          changeOne(applyStreamEvent(list, ev, questionId), id, (m) => ({
            ...m,
            params: { ...(m.params ?? {}), agent: { status: "running", log: [] } },
          })),
        );
      } else if (ev.e === "text" || ev.e === "title") {
        this.setMessages((list) => applyStreamEvent(list, ev, questionId));
      } else if (ev.e === "snapshot" && answerId && isFilled(ev.text)) {
        const t = ev.text;
        this.setMessages((list) => changeOne(list, answerId!, (m) => ({ ...m, content: t })));
      } else if (ev.e === "error" && answerId) {
        const message = isFilled(ev.message) ? ev.message : "";
        this.setMessages((list) =>
          changeOne(list, answerId!, (m) =>
            m.content ? { ...m, status: "done" } : { ...m, status: "error", error: message },
          ),
        );
      }
    };
    try {
      await agent.start(body, { onEvent, onLog });
    } catch {
      if (!chatSeen && !this.disposed) {
        this.setMessages((list) => list.filter((m) => m.id !== tmpId));
        this.giveBack(text, attachments);
      }
    }
    if (this.disposed) return;
    if (answerId) this.ownStreams.delete(answerId);
    this.agentTurn = false;
    const status = agent.state.get().status;
    if (answerId) {
      const id = answerId;
      this.setMessages((list) =>
        changeOne(list, id, (m) => ({
          ...m,
          status: m.status === "streaming" ? "done" : m.status,
          params: { ...(m.params ?? {}), agent: { log: [], ...m.params?.agent, status } },
        })),
      );
    }
    if (!this.isPrivate()) this.cacheList();
    this.refreshBusy();
    void refreshMe();
    void refreshChats();
    if (createdChatId) this.onCreated?.(createdChatId);
  }

  /** Asks the service to fold the conversation into a summary the models see from now on. */
  async compactChat(instructions?: string): Promise<void> {
    const s = this.state.get();
    if (this.busy || s.compacting) return;
    if (!s.chatId || !s.messages.some((m) => !isCompactMarker(m))) {
      showToast(NOTHING_TO_COMPACT_TEXT);
      return;
    }
    const chatId = s.chatId;
    this.stick.current = true;
    this.state.patch({ compacting: true });
    try {
      const r = await apiRead(
        "/api/chats/" + encodeURIComponent(chatId) + "/compact",
        shape({ message: optional(checked<ChatMessage>({ id: filled }), null) }),
        { body: instructions ? { instructions } : {} },
      );
      const marker = r.message;
      if (marker && this.state.get().chatId === chatId) {
        this.setMessages((list) => [...list, marker]);
        this.cacheList();
      }
      void refreshMe();
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
    } finally {
      if (!this.disposed) this.state.patch({ compacting: false });
    }
  }

  /** "У трёх": the three models become the compare set; with a question ready it goes to them at once. */
  askThree(): void {
    const models = askThreeModels();
    if (models.length < 2) return;
    const ids = models.map((m) => m.id);
    this.state.patch({ compare: ids });
    const c = this.composer.get();
    const text = c.text.trim();
    if ((!text && c.attachments.length === 0) || this.busy || c.uploading > 0) {
      showToast("Следующий вопрос уйдёт трём моделям: " + models.map((m) => m.name).join(", "));
      this.focusComposer();
      return;
    }
    const attachments = c.attachments;
    this.composer.patch({ text: "", attachments: [] });
    writeDraft(draftKey(this.code, this.state.get().chatId), "");
    void this.sendChat({ text, models: ids, attachments });
  }

  // ---- header choices ----------------------------------------------------------------------------

  pickModel(id: string): void {
    this.state.patch({ model: id });
  }

  setCompare(ids: string[] | null): void {
    this.state.patch({ compare: ids && ids.length >= 2 ? ids : null });
  }

  setPrivateSwitch(on: boolean): void {
    this.state.patch({ privateSwitch: on });
  }

  setSearchSwitch(on: boolean): void {
    this.state.patch({ searchSwitch: on });
  }

  setShare(url: string): void {
    this.state.update((s) => ({ ...s, settings: { ...s.settings, share: url } }));
  }

  /** Answers an answer's question again, replacing the answer; then the variants are fetched again. */
  async retry(answer: ChatMessage, questionId: string): Promise<void> {
    if (this.busy) return;
    this.setMessages((list) => list.filter((m) => m.id !== answer.id));
    await this.sendChat({
      text: "",
      models: [answer.model_id || this.state.get().model],
      answerTo: questionId,
      replace: answer.id,
    });
    await this.refreshVariants();
  }

  /**
   * Fetches the chat's variants and versions again; with `messages` (after a fork, whose earlier
   * messages are copies with ids of the new chat) the list too, unless a turn runs meanwhile.
   */
  private async refreshVariants(messages = false): Promise<void> {
    const chatId = this.state.get().chatId;
    if (!chatId) return;
    try {
      const d = await apiRead("/api/chats/" + encodeURIComponent(chatId), readChat);
      if (this.disposed || this.state.get().chatId !== chatId) return;
      const fresh = settingsOf(d);
      this.state.update((s) => ({
        ...s,
        settings: { ...s.settings, alts: fresh.alts, versions: fresh.versions, branches: fresh.branches },
      }));
      if (messages && !this.busy && Array.isArray(d.messages)) {
        this.setMessages(() => d.messages);
        this.cacheList();
      }
    } catch {
      // the old variant counts stay
    }
  }

  /** Another model answers the question; with `replacing` that answer gives way to the new one. */
  async askOtherModel(model: string, questionId: string, replacing: ChatMessage | null): Promise<void> {
    if (this.busy) return;
    this.pickModel(model);
    if (replacing) this.setMessages((list) => list.filter((m) => m.id !== replacing.id));
    await this.sendChat({
      text: "",
      models: [model],
      answerTo: questionId,
      ...(replacing ? { replace: replacing.id } : {}),
    });
    if (replacing) await this.refreshVariants();
  }

  /** Edits a question into a new branch: the service forks the chat before it, the new text goes there. */
  async editQuestion(question: ChatMessage, text: string): Promise<void> {
    const s = this.state.get();
    const trimmed = text.trim();
    if (!s.chatId || !trimmed || this.busy) return;
    let fork: { chatId?: unknown; attachments?: unknown };
    try {
      fork = await api("/api/fork", { body: { chatId: s.chatId, messageId: question.id } });
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
      return;
    }
    if (this.disposed || !isFilled(fork?.chatId)) return;
    const chatId = fork.chatId;
    const at = this.state.get().messages.findIndex((m) => m.id === question.id);
    if (at >= 0) this.setMessages((list) => list.slice(0, at));
    this.createdHere = chatId;
    createdBy.set(chatId, this);
    this.state.update((st) => ({ ...st, chatId, settings: { ...st.settings, share: null } }));
    await this.sendChat({
      text: trimmed,
      models: [this.state.get().model],
      attachments: Array.isArray(fork.attachments) ? (fork.attachments as Attachment[]) : [],
    });
    if (this.disposed) return;
    this.onCreated?.(chatId);
    await this.refreshVariants(true);
  }

  /** Shows version `k` of a question: the chat of that version, with the question focused. */
  showQuestionVersion(question: ChatMessage, k: number, onOpen?: (chatId: string) => void): void {
    const v = this.state.get().settings.versions[question.id] as QuestionVersions | undefined;
    const chatId = v?.chats?.[k - 1];
    if (this.busy || !isFilled(chatId)) return;
    const messageId = v!.msgs?.[k - 1];
    if (isFilled(messageId)) setPendingHit(chatId, messageId, "");
    if (chatId !== this.state.get().chatId) onOpen?.(chatId);
  }

  /** Shows answer variant `n` in place of the answer. */
  async switchVariant(answer: ChatMessage, n: number): Promise<void> {
    if (this.busy) return;
    const chatId = this.state.get().chatId;
    try {
      const r = await apiRead(
        `/api/messages/${encodeURIComponent(answer.id)}/variant`,
        shape({
          message: optional(checked<Partial<ChatMessage>>(), {}),
          n: optional(num, null),
          total: optional(num, null),
        }),
        { body: { n } },
      );
      if (this.disposed || this.state.get().chatId !== chatId) return;
      const fields = r.message;
      this.setMessages((list) => changeOne(list, answer.id, (m) => ({ ...m, ...fields, id: m.id })));
      if (!this.isPrivate()) this.cacheList();
      if (typeof r.n === "number" && typeof r.total === "number") {
        const alt = { n: r.n, total: r.total };
        this.state.update((s) => ({
          ...s,
          settings: { ...s.settings, alts: { ...s.settings.alts, [answer.id]: alt } },
        }));
      }
    } catch (e) {
      if (e instanceof ApiError && e.status === 404) return;
      showToast(e instanceof Error && e.message ? e.message : VARIANT_FAILED_TEXT);
    }
  }

  /** Another model folds the group's answers into one. */
  mergeAnswers(t: MessageThread): void {
    if (this.busy || !t.q) return;
    const s = this.state.get();
    const model = s.compare?.[0] ?? t.answers[0]?.model_id ?? s.model;
    void this.sendChat({ text: "", models: [model], answerTo: t.q.id, merge: t.answers.map((a) => a.id) });
  }

  /** A question written for the user (a follow-up, a selection, a change of an artefact). */
  sendText(text: string): void {
    if (this.busy || this.composer.get().uploading > 0 || !text.trim()) return;
    void this.sendChat({ text, models: this.currentModels(), attachments: [] });
  }

  /** The quote goes into the composer above what was written there. */
  quoteIntoComposer(quote: string): void {
    const prev = this.composer.get().text;
    this.setText(prev.trim() ? quote + "\n\n" + prev : quote + "\n\n");
    this.focusComposer();
  }

  /** Saves an answer to the notes; whether it was saved. */
  async saveNote(answer: ChatMessage): Promise<boolean> {
    try {
      await api("/api/notes", { body: { messageId: answer.id } });
      showToast("Сохранено в заметки");
      return true;
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
      return false;
    }
  }

  /** Exports an answer in a format of the export menu through the save dialog. */
  async exportAnswer(answer: ChatMessage, format: string): Promise<void> {
    if (format.startsWith("report-")) showToast("Собираем отчёт…");
    try {
      const bytes = await download(
        `/api/export/${encodeURIComponent(answer.id)}?f=${encodeURIComponent(format)}`,
      );
      if (await saveBytesAs(bytes, exportFileName(format))) showToast("Сохранено");
    } catch (e) {
      showToast(e instanceof Error ? e.message : e);
    }
  }

  /** A screen shows this session. */
  attach(): void {
    this.mounts += 1;
    if (this.detachTimer !== null) this.timers.clear(this.detachTimer);
    this.detachTimer = null;
  }

  /**
   * A screen of this session went away. The session ends a tick later unless a screen takes it up
   * again by then: the shell may start a chat's view afresh when the chat has just got its id, and
   * the new view then carries on with the turn that is still running.
   */
  detach(): void {
    this.mounts = Math.max(0, this.mounts - 1);
    if (this.mounts > 0 || this.detachTimer !== null) return;
    this.detachTimer = this.timers.set(() => {
      this.detachTimer = null;
      if (this.mounts === 0) this.dispose();
    }, 0);
  }

  /** Every request and follow ends, nothing more is applied. */
  dispose(): void {
    this.disposed = true;
    this.unwatchMemory();
    if (this.state.get().chatId) memoryRelease.afterClose();
    if (this.createdHere && createdBy.get(this.createdHere) === this) createdBy.delete(this.createdHere);
    if (this.seedTimer !== null) this.timers.clear(this.seedTimer);
    this.seedTimer = null;
    this.turn.dispose();
    for (const ctl of this.follows.values()) ctl.abort();
    this.follows.clear();
  }
}
