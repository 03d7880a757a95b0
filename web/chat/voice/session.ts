// One opening of voice mode without its screen: the microphone and the two audio contexts, the
// phrase detector fed by the frame processor, the turns sent to the service one at a time, the
// reply played as it streams, barge-in, pause and closing. The screen subscribes to its state.
// The audio and the service are passed in, so that tests drive it with frames and a fake clock.
import { ApiError, NoConnectionError } from "../../core/service/api";
import { apiStream, type StreamEvent } from "../../core/service/stream";
import { readStorage } from "../../core/ui/prefs";
import { FRAME_SAMPLES, PhraseDetector } from "./detector";
import { OUT_RATE, ReplyPlayer } from "./player";
import { decodePcm16, encodeWav16k } from "./wav";

export const VOICE_KEY = "qelt_voice_mode";

export const VOICE_CHOICES = [
  ["coral", "Тёплый"],
  ["sage", "Спокойный"],
  ["ash", "Мужской"],
  ["verse", "Выразительный"],
] as const;
export type VoiceId = (typeof VOICE_CHOICES)[number][0];

export type VoicePhase = "starting" | "listening" | "thinking" | "speaking" | "paused" | "error";

export const PHASE_TEXT: Record<VoicePhase, string> = {
  starting: "Подключаем микрофон…",
  listening: "Слушаю",
  thinking: "Думаю…",
  speaking: "Отвечаю - можно перебить",
  paused: "Пауза",
  error: "Что-то не так",
};

export const NO_MIC_TEXT =
  "Нет доступа к микрофону. Разрешите его Квелт: Параметры - Конфиденциальность - Микрофон, затем откройте голосовой режим снова.";
export const NO_MIC_TEXT_MAC =
  "Нет доступа к микрофону. Разрешите его Квелт: Системные настройки - Конфиденциальность и безопасность - Микрофон, затем откройте голосовой режим снова.";
export const NO_MIC_TEXT_LINUX =
  "Нет доступа к микрофону. Проверьте, что он подключён и не выключен в настройках звука системы, затем откройте голосовой режим снова.";

export function storedVoice(): VoiceId {
  const v = readStorage(VOICE_KEY);
  return VOICE_CHOICES.some(([id]) => id === v) ? (v as VoiceId) : "coral";
}

/** Up to 12 random base-36 characters naming one opening of voice mode at the service. */
export function newSessionId(
  random: (n: number) => Uint8Array = (n) => crypto.getRandomValues(new Uint8Array(n)),
) {
  const digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  return Array.from(random(12), (b) => digits[b % 36]).join("");
}

export interface VoiceState {
  phase: VoicePhase;
  paused: boolean;
  user: string;
  reply: string;
  error: string;
  /** The microphone is open, so "Слушать снова" can return to listening after an error. */
  micOpen: boolean;
  chatId: string | null;
}

export interface VoiceDeps {
  getUserMedia?: (c: MediaStreamConstraints) => Promise<MediaStream>;
  makeContext: (options?: AudioContextOptions) => AudioContext;
  stream: typeof apiStream;
  voice: () => VoiceId;
  noMicText: string;
  session?: string;
}

export class VoiceSession {
  state: VoiceState = {
    phase: "starting",
    paused: false,
    user: "",
    reply: "",
    error: "",
    micOpen: false,
    chatId: null,
  };
  readonly session: string;
  private readonly listeners = new Set<() => void>();
  private detector: PhraseDetector | null = null;
  private player: ReplyPlayer | null = null;
  private analyser: AnalyserNode | null = null;
  private media: MediaStream | null = null;
  private input: AudioContext | null = null;
  private output: AudioContext | null = null;
  private processor: ScriptProcessorNode | null = null;
  private source: MediaStreamAudioSourceNode | null = null;
  private turn: AbortController | null = null;
  private streamDone = true;
  private closed = false;
  private samples: Uint8Array<ArrayBuffer> | null = null;

  constructor(private readonly deps: VoiceDeps) {
    this.session = deps.session ?? newSessionId();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<VoiceState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of this.listeners) l();
  }

  async open(): Promise<void> {
    this.set({ phase: "starting" });
    const getUserMedia = this.deps.getUserMedia;
    if (!getUserMedia) return this.set({ phase: "error", error: this.deps.noMicText });
    let media: MediaStream;
    try {
      media = await getUserMedia({
        audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      });
    } catch {
      if (!this.closed) this.set({ phase: "error", error: this.deps.noMicText });
      return;
    }
    if (this.closed) {
      for (const t of media.getTracks()) t.stop();
      return;
    }
    this.media = media;
    const input = this.deps.makeContext();
    this.input = input;
    let output: AudioContext;
    try {
      output = this.deps.makeContext({ sampleRate: OUT_RATE });
    } catch {
      output = this.deps.makeContext();
    }
    this.output = output;
    const analyser = output.createAnalyser();
    analyser.fftSize = 512;
    analyser.connect(output.destination);
    this.analyser = analyser;
    this.player = new ReplyPlayer(output, analyser, () => this.replyEnded());
    this.detector = new PhraseDetector(input.sampleRate);
    this.source = input.createMediaStreamSource(media);
    const processor = input.createScriptProcessor(FRAME_SAMPLES, 1, 1);
    processor.onaudioprocess = (e) => this.frame(e.inputBuffer.getChannelData(0));
    this.source.connect(processor);
    // The processor runs only while connected onward; it writes nothing, so the speakers get silence.
    processor.connect(input.destination);
    this.processor = processor;
    void input.resume?.().catch(() => {});
    void output.resume?.().catch(() => {});
    this.set({ phase: "listening", micOpen: true });
  }

  /** One frame of the microphone at the input's rate (the frame processor's callback). */
  frame(samples: Float32Array): void {
    const detector = this.detector;
    if (!detector || this.closed) return;
    const { phase, paused } = this.state;
    const busy = phase === "speaking" || phase === "thinking";
    const step = detector.push(samples, { busy, idle: paused || phase === "error" });
    switch (step.kind) {
      case "none":
        return;
      case "start":
        if (step.interrupt) this.stopReply();
        if (this.state.phase !== "listening") this.set({ phase: "listening" });
        return;
      case "end":
        if (step.frames) {
          this.set({ user: "…" });
          void this.send(encodeWav16k(step.frames, detector.rate));
        }
        return;
      default: {
        const never: never = step;
        return never;
      }
    }
  }

  private async send(audio: string): Promise<void> {
    this.set({ phase: "thinking", reply: "", error: "" });
    this.streamDone = false;
    const turn = new AbortController();
    this.turn = turn;
    const current = () => this.turn === turn && !this.closed;
    const body = { audio, session: this.session, chatId: this.state.chatId, voice: this.deps.voice() };
    try {
      await this.deps.stream("/api/voice/turn", body, (e) => current() && this.event(e), turn.signal);
    } catch (e) {
      if (current() && !turn.signal.aborted && (e instanceof ApiError || e instanceof NoConnectionError))
        this.set({ phase: "error", error: e.message });
    } finally {
      if (current()) {
        this.turn = null;
        this.streamDone = true;
        const { phase, paused } = this.state;
        if (this.player?.active === 0 && (phase === "thinking" || phase === "speaking"))
          this.set({ phase: paused ? "paused" : "listening" });
      }
    }
  }

  private event(e: StreamEvent): void {
    switch (e.e) {
      case "audio":
        if (typeof e.d === "string" && this.player?.play(decodePcm16(e.d))) {
          if (this.state.phase !== "speaking") this.set({ phase: "speaking" });
        }
        return;
      case "text":
        if (typeof e.t === "string") this.set({ reply: this.state.reply + e.t });
        return;
      case "user":
        if (typeof e.t === "string") this.set({ user: e.t });
        return;
      case "done":
        if (typeof e.chatId === "string" && e.chatId) this.set({ chatId: e.chatId });
        return;
      case "error":
        if (typeof e.message === "string") this.set({ error: e.message });
        return;
      default:
        return;
    }
  }

  private replyEnded(): void {
    if (this.streamDone && this.state.phase === "speaking")
      this.set({ phase: this.state.paused ? "paused" : "listening" });
  }

  /** Barge-in: the reply stops, the turn in flight is dropped, the reply text cleared. */
  private stopReply(): void {
    this.player?.stop();
    this.turn?.abort();
    this.turn = null;
    this.streamDone = true;
    this.set({ reply: "" });
  }

  togglePause(): void {
    const { phase, paused } = this.state;
    if (phase === "starting" || phase === "error") return;
    if (!paused) {
      this.detector?.drop();
      this.set({ paused: true, phase: phase === "listening" ? "paused" : phase });
    } else {
      this.set({ paused: false, phase: phase === "paused" ? "listening" : phase });
    }
  }

  /** "Слушать снова" after an error, when the microphone is open. */
  listenAgain(): void {
    if (this.state.phase !== "error" || !this.state.micOpen) return;
    this.detector?.drop();
    this.set({ phase: this.state.paused ? "paused" : "listening", user: "", reply: "", error: "" });
  }

  /** The orb's level: the output's peak while speaking, else the microphone's level; 0..1. */
  level(): number {
    if (this.state.phase === "speaking" && this.analyser) {
      const n = this.analyser.fftSize;
      if (!this.samples || this.samples.length !== n) this.samples = new Uint8Array(n);
      this.analyser.getByteTimeDomainData(this.samples);
      let peak = 0;
      for (const v of this.samples) peak = Math.max(peak, Math.abs(v - 128) / 128);
      return Math.min(1, peak * 1.4);
    }
    return Math.min(1, (this.detector?.level ?? 0) * 9);
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.player?.stop();
    this.turn?.abort();
    this.turn = null;
    if (this.processor) {
      this.processor.onaudioprocess = null;
      this.processor.disconnect();
    }
    this.source?.disconnect();
    for (const t of this.media?.getTracks() ?? []) t.stop();
    void this.input?.close().catch(() => {});
    void this.output?.close().catch(() => {});
  }
}
