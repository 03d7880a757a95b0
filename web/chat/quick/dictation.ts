// Push-to-talk dictation: "start" records the microphone, "stop" transcribes the recording and
// pastes the text where the cursor was. Messages stay on the pill for a moment, then it hides.
// A new press cancels a pending hide, and the end of a recording that a newer one has superseded
// changes nothing, so an old timer never hides the pill in the middle of a new recording.
import { ApiError, loadToken } from "../../core/service/api";
import { VoiceRecorder } from "../../core/service/VoiceRecorder";
import { dictateHide, pasteText } from "../../core/desktop";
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
  private readonly timers: Timers;
  private readonly makeRecorder: () => Recorder;
  private readonly show: () => Promise<void>;

  constructor(deps: DictationDeps = {}) {
    this.timers = deps.timers ?? pageTimers;
    this.makeRecorder = deps.recorder ?? (() => new VoiceRecorder());
    this.show = deps.show ?? (() => Promise.resolve());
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
    if (!(await loadToken())) return this.fail(press, SIGN_IN_TEXT, 2_500);
    if (this.recorder || press !== this.press) return;
    const recorder = this.makeRecorder();
    this.recorder = recorder;
    this.state.patch({ phase: "rec", message: "" });
    try {
      await recorder.start();
    } catch (e) {
      if (this.recorder === recorder) this.recorder = null;
      this.fail(press, e instanceof Error && e.message ? e.message : userText(e), 3_500);
    }
  }

  async stop(): Promise<void> {
    const recorder = this.recorder;
    if (!recorder) return;
    this.recorder = null;
    const press = this.press;
    this.state.patch({ phase: "wait" });
    try {
      const text = await recorder.stop();
      if (press !== this.press) return;
      if (!text) return this.fail(press, NOTHING_HEARD_TEXT, 1_500);
      const how = await pasteText(text, true);
      if (press !== this.press) return;
      if (how === "clipboard") {
        this.fail(press, ON_CLIPBOARD_TEXT, 3_000);
        void this.show().catch(() => {});
        return;
      }
      this.state.patch({ phase: "idle" });
      void dictateHide();
    } catch (e) {
      this.fail(press, e instanceof ApiError ? e.message : userText(e), 3_500);
    }
  }

  dispose(): void {
    this.cancelHide();
    this.recorder?.cancel?.();
    this.recorder = null;
  }
}
