// The phrase detector of voice mode, without audio: fed one microphone frame at a time, it follows
// the noise floor, decides when the user starts and stops speaking and hands back the phrase to
// send. Kept apart from the audio graph so that tests feed it frames of known levels.
import { rms } from "./wav";

export const FRAME_SAMPLES = 2048;
const MIN_THRESHOLD = 0.018;
const BUSY_FACTOR = 2.4;
const START_MS = 150;
const START_BUSY_MS = 300;
const END_SILENCE_MS = 900;
const MAX_PHRASE_MS = 60_000;
const MIN_SEND_MS = 600;

/** What one frame changed: nothing, the start of a phrase (an interruption when busy), its end. */
export type DetectorStep =
  { kind: "none" } | { kind: "start"; interrupt: boolean } | { kind: "end"; frames: Float32Array[] | null };

export interface FrameContext {
  /** A reply is being prepared or spoken. */
  busy: boolean;
  /** Listening is paused or voice mode shows an error: the frame only gives the level. */
  idle: boolean;
}

export class PhraseDetector {
  /** The last frame's level (root mean square). */
  level = 0;
  floor = 0.01;
  speaking = false;
  voiced = 0;
  silent = 0;
  private frames: Float32Array[] = [];
  private phraseMs = 0;

  constructor(readonly rate: number) {}

  /** The duration of one frame at the input's rate, in milliseconds. */
  get frameMs(): number {
    return (FRAME_SAMPLES / this.rate) * 1000;
  }

  /** Drops a phrase being collected (pausing does). */
  drop(): void {
    this.speaking = false;
    this.voiced = 0;
    this.silent = 0;
    this.frames = [];
    this.phraseMs = 0;
  }

  push(frame: Float32Array, { busy, idle }: FrameContext): DetectorStep {
    const level = rms(frame);
    this.level = level;
    if (idle) return { kind: "none" };
    const F = (frame.length / this.rate) * 1000;
    const threshold = Math.max(MIN_THRESHOLD, 3 * this.floor) * (busy ? BUSY_FACTOR : 1);
    if (!this.speaking && !busy) this.floor = 0.97 * this.floor + 0.03 * level;
    if (level > threshold) {
      this.voiced += F;
      this.silent = 0;
    } else {
      this.silent += F;
      if (!this.speaking) this.voiced = Math.max(0, this.voiced - F);
    }
    let step: DetectorStep = { kind: "none" };
    if (!this.speaking && this.voiced > (busy ? START_BUSY_MS : START_MS)) {
      this.speaking = true;
      this.frames = [];
      this.phraseMs = 0;
      step = { kind: "start", interrupt: busy };
    }
    if (!this.speaking) return step;
    // The frame processor reuses its buffer: the phrase keeps a copy.
    this.frames.push(Float32Array.from(frame));
    this.phraseMs += F;
    if (this.silent > END_SILENCE_MS || this.phraseMs > MAX_PHRASE_MS) {
      // The phrase's own length leaves out the silence that ended it, so that a cough followed by
      // the closing pause is not sent.
      const spoken = this.phraseMs - this.silent;
      const frames = this.frames;
      this.drop();
      return { kind: "end", frames: spoken > MIN_SEND_MS ? frames : null };
    }
    return step;
  }
}
