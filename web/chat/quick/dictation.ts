// Push-to-talk dictation: "start" records the microphone, "stop" transcribes the recording and
// pastes the text where the cursor was. Messages stay on the pill for a moment, then it hides.
// A new press cancels a pending hide, and the end of a recording that a newer one has superseded
// leaves the pill alone, so an old timer never hides it in the middle of a new recording; its text
// is pasted before the newer one's.
import { ApiError, loadToken } from "../../core/service/api";
import { VoiceRecorder } from "../../core/service/VoiceRecorder";
import { dictateHide, pasteText, showOwnWindow } from "../../core/desktop";
import { userText } from "../../core/text/errors";
import { pageTimers, type Timers } from "../../core/service/batch";
import { Store } from "../../core/state/store";
import { SIGN_IN_TEXT } from "./quickSession";

export type DictationPhase = "idle" | "rec" | "wait" | "err";

export const NOTHING_HEARD_TEXT = "Ничего не расслышали";
export const ON_CLIPBOARD_TEXT = "Текст в буфере обмена - вставьте его сами";

export interface Recorder {
  start(): Promise<void>;
  stop(): Promise<string>;
  cancel?(): void;
}

export interface DictationDeps {
  timers?: Timers;
  recorder?: () => Recorder;
  /** Shows the pill's window again (the paste hid it). */
  show?: () => Promise<void>;
}

export class Dictation {
  readonly state = new Store<{ phase: DictationPhase; message: string }>({ phase: "idle", message: "" });
  private recorder: Recorder | null = null;
  private hideTimer: unknown = null;
  /** Counts presses: work of an older press sees a different number and leaves the pill alone. */
  private press = 0;
  /** The newest press whose work has ended (pasted, or ended in a message). */
  private ended = 0;
  /** Texts of presses that a newer one superseded while they were transcribed: pasted before its own. */
  private held: string[] = [];
  private readonly timers: Timers;
  private readonly makeRecorder: () => Recorder;
  private readonly show: () => Promise<void>;

  constructor(deps: DictationDeps = {}) {
    this.timers = deps.timers ?? pageTimers;
    this.makeRecorder = deps.recorder ?? (() => new VoiceRecorder());
    this.show = deps.show ?? showOwnWindow;
  }

  private cancelHide(): void {
    if (this.hideTimer !== null) this.timers.clear(this.hideTimer);
    this.hideTimer = null;
  }

  private fail(press: number, message: string, ms: number): void {
    if (press !== this.press) return;
    this.state.patch({ phase: "err", message });
    this.cancelHide();
    this.hideTimer = this.timers.set(() => {
      this.hideTimer = null;
      if (press !== this.press) return;
      this.state.patch({ phase: "idle" });
      void dictateHide();
    }, ms);
  }

  handle(payload: unknown): Promise<void> {
    return payload === "start" ? this.start() : this.stop();
  }

  async start(): Promise<void> {
    if (this.recorder) return;
    const press = ++this.press;
    this.cancelHide();
    // The press owns its recorder from the start: keys let go while the token is read end it
    // through `stop`, and nothing is recorded after that.
    const recorder = this.makeRecorder();
    this.recorder = recorder;
    if (!(await loadToken())) {
      if (this.recorder === recorder) this.recorder = null;
      return this.end(press, "", { text: SIGN_IN_TEXT, ms: 2_500 });
    }
    if (this.recorder !== recorder) return;
    this.state.patch({ phase: "rec", message: "" });
    try {
      await recorder.start();
    } catch (e) {
      if (this.recorder === recorder) this.recorder = null;
      const text = e instanceof Error && e.message ? e.message : userText(e);
      return this.end(press, "", { text, ms: 3_500 });
    }
  }

  async stop(): Promise<void> {
    const recorder = this.recorder;
    if (!recorder) return;
    this.recorder = null;
    const press = this.press;
    this.state.patch({ phase: "wait" });
    let text: string;
    try {
      text = await recorder.stop();
    } catch (e) {
      return this.end(press, "", { text: e instanceof ApiError ? e.message : userText(e), ms: 3_500 });
    }
    return this.end(press, text, text ? undefined : { text: NOTHING_HEARD_TEXT, ms: 1_500 });
  }

  /**
   * The end of a press's work, with its text (maybe none) and the message to show. A press that a
   * newer one superseded leaves its text for the newer one to paste first, so that no words are
   * lost; once the newest press has ended, whatever is left is pasted at once.
   */
  private async end(press: number, text: string, message?: { text: string; ms: number }): Promise<void> {
    if (press === this.press) this.ended = press;
    else if (this.ended !== this.press) {
      if (text) this.held.push(text);
      return;
    }
    const all = [...this.held.splice(0), text].filter(Boolean).join(" ");
    const newest = this.press;
    if (!all) {
      if (message) this.fail(newest, message.text, message.ms);
      return;
    }
    let how: "pasted" | "clipboard";
    try {
      how = await pasteText(all, true);
    } catch (e) {
      // The text may not have reached the clipboard: it is kept for the next paste.
      this.held.unshift(all);
      this.fail(newest, userText(e), 3_500);
      void this.show().catch(() => {});
      return;
    }
    if (newest !== this.press) return;
    if (how === "clipboard" || message) {
      // The paste hid the pill: it comes back to tell what happened.
      this.fail(
        newest,
        how === "clipboard" ? ON_CLIPBOARD_TEXT : message!.text,
        how === "clipboard" ? 3_000 : message!.ms,
      );
      void this.show().catch(() => {});
      return;
    }
    this.state.patch({ phase: "idle" });
    void dictateHide();
  }

  dispose(): void {
    this.cancelHide();
    this.recorder?.cancel?.();
    this.recorder = null;
  }
}
