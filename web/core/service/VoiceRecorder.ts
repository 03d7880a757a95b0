// Dictation: records the microphone in the page and turns the recording into text through the service's
// transcription with the dictation mark. One recorder serves one dictation.
import { isMac, isWindows } from "../host/transport";
import { transcribeFile } from "./transfers";
import type { LocalFile } from "../files";

/** The first of these that the page's recorder supports is used; else the recorder's own default. */
export const RECORDING_TYPES = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg"];

export const NO_RECORDER_TEXT = "Запись звука здесь недоступна - обновите систему или наберите текст";
/** Where each system lets a person give the program the microphone. */
export const MIC_DENIED_TEXTS = {
  win: "Нет доступа к микрофону - разрешите его приложению Квелт в системных настройках (Конфиденциальность - Микрофон)",
  mac: "Нет доступа к микрофону - разрешите его приложению Квелт в системных настройках (Конфиденциальность и безопасность - Микрофон)",
  other: "Нет доступа к микрофону - проверьте, что он подключён и не выключен в настройках звука системы",
} as const;
export type MicSystem = keyof typeof MIC_DENIED_TEXTS;
export const hostMicSystem: MicSystem = isWindows ? "win" : isMac ? "mac" : "other";
export const NO_MICROPHONE_TEXT: string = MIC_DENIED_TEXTS[hostMicSystem];
export const MICROPHONE_NOT_FOUND_TEXT = "Микрофон не найден - подключите его и попробуйте снова";

/** The person's text for a failed `getUserMedia`: no microphone at all, or no access to it. */
export function microphoneErrorText(e: unknown, system: MicSystem = hostMicSystem): string {
  const name = e && typeof e === "object" && "name" in e ? String((e as { name: unknown }).name) : "";
  if (name === "NotFoundError" || name === "OverconstrainedError") return MICROPHONE_NOT_FOUND_TEXT;
  return MIC_DENIED_TEXTS[system];
}

/** Recordings below either limit are a slip of the finger: nothing is sent. */
export const MIN_RECORDING_BYTES = 2_000;
export const MIN_RECORDING_MS = 400;
const TIME_SLICE_MS = 250;

export function chooseRecordingType(isSupported: (type: string) => boolean): string {
  return RECORDING_TYPES.find((t) => isSupported(t)) ?? "";
}

/** The upload's file name and type for a recording type. */
export function recordingFile(type: string): { name: string; type: string } {
  const ext = type.includes("mp4") ? "m4a" : type.includes("ogg") ? "ogg" : "webm";
  return { name: `voice.${ext}`, type: type.split(";")[0].trim() };
}

export class VoiceRecorder {
  private recorder: MediaRecorder | null = null;
  private stream: MediaStream | null = null;
  private pieces: Blob[] = [];
  private type = "";
  private abort: AbortController | null = null;
  private startedAt = 0;
  /** The `start` in progress, until the recording runs or the microphone refused. */
  private starting: Promise<void> | null = null;
  /** The last stop dropped a recording under the limits instead of transcribing it. */
  dropped = false;
  /** Counts cancellations, so that a stop waiting for its recorder learns that it was cancelled. */
  private cancels = 0;

  constructor(private readonly now: () => number = () => performance.now()) {}

  get recording(): boolean {
    return this.recorder?.state === "recording";
  }

  /** Opens the microphone and starts recording. A `stop` or `cancel` that comes meanwhile applies to it. */
  start(): Promise<void> {
    const starting = this.open();
    this.starting = starting;
    const settled = () => {
      if (this.starting === starting) this.starting = null;
    };
    starting.then(settled, settled);
    return starting;
  }

  private async open(): Promise<void> {
    const cancels = this.cancels;
    if (
      typeof navigator === "undefined" ||
      !navigator.mediaDevices?.getUserMedia ||
      typeof MediaRecorder === "undefined"
    ) {
      throw new Error(NO_RECORDER_TEXT);
    }
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({
        audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      });
    } catch (e) {
      throw new Error(microphoneErrorText(e));
    }
    if (cancels !== this.cancels) {
      // Cancelled while the microphone opened: it is closed again at once.
      for (const track of stream.getTracks()) track.stop();
      return;
    }
    this.stream = stream;
    this.type = chooseRecordingType((t) => MediaRecorder.isTypeSupported?.(t) ?? false);
    this.pieces = [];
    try {
      const recorder = this.type
        ? new MediaRecorder(stream, { mimeType: this.type })
        : new MediaRecorder(stream);
      recorder.ondataavailable = (e) => {
        if (e.data && e.data.size > 0) this.pieces.push(e.data);
      };
      recorder.start(TIME_SLICE_MS);
      this.recorder = recorder;
    } catch (e) {
      // The microphone is not left on for a recorder that never ran.
      this.release();
      throw e;
    }
    this.startedAt = this.now();
  }

  /** Stops, transcribes and resolves the text: "" when there was nothing to transcribe. */
  async stop(): Promise<string> {
    // A stop while the microphone opens waits for it, so that the recording it starts is stopped too
    // and the microphone is not left on.
    if (this.starting) await this.starting.catch(() => {});
    const recorder = this.recorder;
    if (!recorder) return "";
    const cancels = this.cancels;
    if (recorder.state !== "inactive") {
      await new Promise<void>((resolve) => {
        recorder.addEventListener("stop", () => resolve(), { once: true });
        recorder.stop();
      });
    }
    this.release();
    if (cancels !== this.cancels) return "";
    const type = recorder.mimeType || this.type || "audio/mp4";
    const blob = new Blob(this.pieces, { type });
    this.pieces = [];
    this.dropped = blob.size < MIN_RECORDING_BYTES || this.now() - this.startedAt < MIN_RECORDING_MS;
    if (this.dropped) return "";

    const { name, type: fileType } = recordingFile(type);
    const file: LocalFile = { name, type: fileType, data: new Uint8Array(await blob.arrayBuffer()) };
    const abort = new AbortController();
    this.abort = abort;
    try {
      const reply = await transcribeFile(
        file,
        { speakers: false, summary: false, dictation: true },
        abort.signal,
      );
      return typeof reply.text === "string" ? reply.text.trim() : "";
    } finally {
      if (this.abort === abort) this.abort = null;
    }
  }

  /** Stops everything and discards the recording and any running transcription. */
  cancel(): void {
    this.cancels++;
    this.abort?.abort();
    this.abort = null;
    const recorder = this.recorder;
    if (recorder && recorder.state !== "inactive") {
      try {
        recorder.stop();
      } catch {
        // already stopping
      }
    }
    this.release();
    this.pieces = [];
  }

  /** Stops the microphone tracks and forgets the recorder. */
  release(): void {
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.recorder = null;
  }
}
