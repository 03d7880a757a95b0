// The quick-question window's session: one short conversation with the service that the window
// keeps while it is hidden and shown again, its attachments, the streamed answer applied in
// batches, stopping, answering again, copying or pasting the answer, and handing the chat over to
// the main window. The page's components only render this state and call these methods.
import { loadToken } from "../../core/service/api";
import { upload } from "../../core/service/transfers";
import { ChatTurn, type TurnDeps } from "../../core/service/turn";
import { applyStreamEvent } from "../../core/state/messageReducer";
import { autoModelId, modelCatalog, modelsById, type CatalogModel } from "../../core/catalog";
import { userText } from "../../core/text/errors";
import { openInMain, pasteText, quickHide } from "../../core/desktop";
import type { Attachment, ChatMessage, LocalFile } from "../../core/types";
import { pageTimers, type Timers } from "../../core/service/batch";
import { Store } from "../../core/state/store";

export const QUICK_MODEL_KEY = "quick_model";
export const QUICK_BATCH_MS = 60;
export const QUICK_RESET_AFTER_MS = 600_000;
export const SCREEN_NAME = "ekran.png";
export const SCREEN_PROMPT = "Что на этом экране? ";
export const SIGN_IN_TEXT = "Сначала войдите в основном окне Квелт";
export const CUT_TEXT = "Связь прервалась - ответ мог сохраниться: «Открыть в приложении»";
export const CLIPBOARD_TEXT = "Буфер обмена недоступен";
export const PASTE_FALLBACK_TEXT = "Ответ в буфере обмена - вставьте его сами (⌘V / Ctrl+V)";
export const COPIED_MS = 1_500;

export interface QuickState {
  messages: ChatMessage[];
  input: string;
  attachments: Attachment[];
  uploading: number;
  busy: boolean;
  quickError: string;
  model: string;
  pickerOpen: boolean;
  dragging: boolean;
  copied: boolean;
  shortcutLabel: string;
  chatId: string | null;
  /** Bumped when the composer should take the focus (and select its text when `select`). */
  focus: { tick: number; select: boolean };
}

export interface SendOptions {
  text?: string;
  answerTo?: string;
  replace?: string;
  model?: string;
}

export interface QuickDeps {
  now?: () => number;
  timers?: Timers;
  storage?: Pick<Storage, "getItem" | "setItem"> | null;
  clipboard?: (text: string) => Promise<void>;
  turn?: Partial<TurnDeps>;
}

const textModels = (): CatalogModel[] => modelCatalog.models.filter((m) => m.kind === "text" && m.popular);

/** "auto" and the first eight popular text models: the rows of the model menu. */
export function quickModelList(): string[] {
  return [
    autoModelId,
    ...textModels()
      .slice(0, 8)
      .map((m) => m.id),
  ];
}

/** The first popular text model that can see pictures, else "auto". */
export function visionModel(): string {
  return textModels().find((m) => m.caps.includes("vision"))?.id ?? autoModelId;
}

function storedModel(storage: QuickDeps["storage"]): string {
  let id: string | null = null;
  try {
    id = storage?.getItem(QUICK_MODEL_KEY) ?? null;
  } catch {
    // page storage unavailable: the default model then
  }
  return id && (id === autoModelId || modelsById[id]) ? id : autoModelId;
}

const defaultStorage = (): QuickDeps["storage"] => {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
};

/** The last assistant message: the one answer the window shows. */
export function lastAnswer(messages: ChatMessage[]): ChatMessage | null {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].role === "assistant") return messages[i];
  return null;
}

export class QuickSession {
  readonly state: Store<QuickState>;
  private readonly now: () => number;
  private readonly timers: Timers;
  private readonly storage: QuickDeps["storage"];
  private readonly clipboard: (text: string) => Promise<void>;
  private readonly turn: ChatTurn;
  /** Raised by every stop, reset and hand-over: a send still reading the token then sends nothing. */
  private gen = 0;
  private hiddenAt = 0;
  private copiedTimer: unknown = null;

  constructor(deps: QuickDeps = {}) {
    this.now = deps.now ?? (() => Date.now());
    this.timers = deps.timers ?? pageTimers;
    this.storage = deps.storage === undefined ? defaultStorage() : deps.storage;
    this.clipboard = deps.clipboard ?? ((t) => navigator.clipboard.writeText(t));
    this.state = new Store<QuickState>({
      messages: [],
      input: "",
      attachments: [],
      uploading: 0,
      busy: false,
      quickError: "",
      model: storedModel(this.storage),
      pickerOpen: false,
      dragging: false,
      copied: false,
      shortcutLabel: "",
      chatId: null,
      focus: { tick: 0, select: false },
    });
    const timers = this.timers;
    this.turn = new ChatTurn(
      {
        update: (change) =>
          this.state.update((s) => {
            const messages = change(s.messages);
            return messages === s.messages ? s : { ...s, messages };
          }),
        reduce: (list, ev, questionId) => applyStreamEvent(list, ev, questionId),
        onEvent: (ev) => {
          if (ev.e === "chat" && typeof ev.chatId === "string") this.state.patch({ chatId: ev.chatId });
        },
        giveBack: (q) => this.giveBack(q.text, q.attachments),
        onFailure: (e) => this.state.patch({ quickError: userText(e) }),
      },
      {
        timers,
        now: this.now,
        // This window's own batches: every event but the status ones waits 60 ms.
        batchTimers: { set: (fn) => timers.set(fn, QUICK_BATCH_MS), clear: (h) => timers.clear(h) },
        ...deps.turn,
      },
    );
  }

  private focusLater(select = false): void {
    this.timers.set(
      () => this.state.update((s) => ({ ...s, focus: { tick: s.focus.tick + 1, select } })),
      30,
    );
  }

  setInput(input: string): void {
    this.state.patch({ input });
  }

  setDragging(dragging: boolean): void {
    this.state.patch({ dragging });
  }

  setShortcutLabel(shortcutLabel: string): void {
    this.state.patch({ shortcutLabel });
  }

  togglePicker(open = !this.state.get().pickerOpen): void {
    this.state.patch({ pickerOpen: open });
  }

  /** The window was shown: a session left alone for more than ten minutes starts afresh. */
  shown(): void {
    if (this.hiddenAt > 0 && this.now() - this.hiddenAt > QUICK_RESET_AFTER_MS) this.reset();
    this.focusLater(true);
  }

  /** A failure the host reports to the window (a screen capture that could not start). */
  showError(text: string): void {
    this.state.patch({ quickError: text });
  }

  /** The window lost the focus (the shell hides it then); a running answer goes on. */
  blurred(): void {
    this.hiddenAt = this.now();
    this.state.patch({ pickerOpen: false });
  }

  /** Esc: stops the answer and hides the window. */
  hide(): void {
    this.stop();
    this.hiddenAt = this.now();
    this.state.patch({ pickerOpen: false });
    void quickHide().catch(() => {});
  }

  stop(): void {
    this.gen += 1;
    this.turn.stop();
  }

  reset(): void {
    this.stop();
    this.state.patch({ messages: [], quickError: "", attachments: [], chatId: null });
  }

  removeAttachment(index: number): void {
    this.state.update((s) => ({ ...s, attachments: s.attachments.filter((_, i) => i !== index) }));
  }

  pickModel(id: string): void {
    try {
      this.storage?.setItem(QUICK_MODEL_KEY, id);
    } catch {
      // the choice lasts for this page then
    }
    this.state.patch({ model: id, pickerOpen: false });
    this.focusLater();
  }

  /** Uploads files one after the other; a screen capture (or any picture) wants a model that sees. */
  async attach(files: LocalFile[], screen = false): Promise<void> {
    if (!(await loadToken())) {
      this.state.patch({ quickError: SIGN_IN_TEXT });
      return;
    }
    for (const file of files) {
      this.state.update((s) => ({ ...s, uploading: s.uploading + 1 }));
      try {
        const att = await upload(file);
        this.state.update((s) => ({ ...s, attachments: [...s.attachments, att] }));
      } catch (e) {
        this.state.patch({ quickError: file.name + ": " + userText(e) });
      } finally {
        this.state.update((s) => ({ ...s, uploading: s.uploading - 1 }));
      }
    }
    const picture = screen || files.some((f) => f.type.startsWith("image/"));
    const { model, input } = this.state.get();
    if (picture && model !== autoModelId && !modelsById[model]?.caps.includes("vision")) {
      this.state.patch({ model: visionModel() });
    }
    if (screen && input === "") this.state.patch({ input: SCREEN_PROMPT });
    this.focusLater();
  }

  /** The screen capture the shell took: attached as "ekran.png". */
  attachScreen(file: LocalFile, screen: boolean): Promise<void> {
    return this.attach([{ ...file, name: SCREEN_NAME, type: "image/png" }], screen);
  }

  async send(opts: SendOptions = {}): Promise<void> {
    const again = opts.answerTo !== undefined;
    const s0 = this.state.get();
    const text = again ? "" : (opts.text ?? s0.input).trim();
    const attachments = again ? [] : s0.attachments;
    if ((!text && attachments.length === 0 && !again) || s0.busy || s0.uploading > 0) return;
    const keptInput = s0.input;
    this.state.patch(
      again ? { quickError: "", busy: true } : { quickError: "", busy: true, input: "", attachments: [] },
    );

    // A stop, a reset or "open in main" while the token is read lets this send go before it starts.
    const gen = this.gen;
    const token = await loadToken();
    if (gen !== this.gen) {
      this.state.patch({ busy: false });
      return;
    }
    if (!token) {
      this.state.update((s) => ({
        ...s,
        quickError: SIGN_IN_TEXT,
        busy: false,
        ...(again ? {} : { input: keptInput, attachments }),
      }));
      return;
    }

    if (again && opts.replace) {
      this.state.update((s) => ({ ...s, messages: s.messages.filter((m) => m.id !== opts.replace) }));
    }
    const model = opts.model ?? s0.model;
    const result = await this.turn.run({
      body: (rid) => ({
        models: [model],
        content: text,
        attachments,
        chatId: this.state.get().chatId,
        rid,
        ...(opts.answerTo ? { answerTo: opts.answerTo } : {}),
        ...(opts.replace ? { replace: opts.replace } : {}),
      }),
      question: again ? null : { text, attachments },
      questionId: opts.answerTo ?? null,
      // A cut answer keeps the text it got; one without any ends as an error with "Повторить".
      unfinished: "settle",
    });
    // A connection lost once the answer had begun may have left the answer saved on the service.
    if (result?.end === "cut" && result.error !== undefined && gen === this.gen) {
      this.state.patch({ quickError: CUT_TEXT });
    }
    this.state.patch({ busy: false });
    this.focusLater();
  }

  /** A failed question back: the text into an empty composer, the attachments when there are none. */
  private giveBack(text: string, attachments: Attachment[]): void {
    this.state.update((s) => ({
      ...s,
      input: s.input === "" ? text : s.input,
      attachments: s.attachments.length === 0 ? attachments : s.attachments,
    }));
  }

  /** "Повторить": the failed answer's question once more, with its model. */
  retry(answer: ChatMessage): Promise<void> {
    if (!answer.group_id) return Promise.resolve();
    return this.send({
      answerTo: answer.group_id,
      replace: answer.id,
      model: answer.model_id || this.state.get().model,
    });
  }

  /** "Другая модель": the first popular text model other than the failed one. */
  otherModel(answer: ChatMessage): Promise<void> {
    const other = textModels().find((m) => m.id !== answer.model_id);
    if (!other || !answer.group_id) return Promise.resolve();
    this.pickModel(other.id);
    return this.send({ answerTo: answer.group_id, replace: answer.id, model: other.id });
  }

  /**
   * Ctrl+O: the main window takes the chat over; without a chat nothing happens. An answer still
   * being written goes on at the service (the main window follows it there), but this window stops
   * reading it, so nothing more of it lands in the emptied window.
   */
  openInMain(): void {
    const { chatId } = this.state.get();
    if (!chatId) return;
    void openInMain(chatId).catch(() => {});
    this.gen += 1;
    this.turn.release();
    this.state.patch({ messages: [], attachments: [], chatId: null });
  }

  async copy(): Promise<void> {
    const answer = lastAnswer(this.state.get().messages);
    if (!answer) return;
    try {
      await this.clipboard(answer.content);
    } catch {
      this.state.patch({ quickError: CLIPBOARD_TEXT });
      return;
    }
    this.state.patch({ copied: true });
    if (this.copiedTimer !== null) this.timers.clear(this.copiedTimer);
    this.copiedTimer = this.timers.set(() => {
      this.copiedTimer = null;
      this.state.patch({ copied: false });
    }, COPIED_MS);
  }

  /** Pastes the answer into the application that had the focus before the window opened. */
  async pasteIntoApp(): Promise<void> {
    const answer = lastAnswer(this.state.get().messages);
    if (!answer) return;
    this.hiddenAt = this.now();
    try {
      if ((await pasteText(answer.content, false)) === "clipboard")
        this.state.patch({ quickError: PASTE_FALLBACK_TEXT });
    } catch (e) {
      this.state.patch({ quickError: userText(e) });
    }
  }

  dispose(): void {
    this.stop();
    this.turn.dispose();
    if (this.copiedTimer !== null) this.timers.clear(this.copiedTimer);
  }
}
