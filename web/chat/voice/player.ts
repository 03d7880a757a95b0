// Gap-free playback of the spoken reply: each piece is scheduled on the output's audio clock right
// after the previous one (never sooner than 50 ms from now), so pieces that arrive in bursts or
// late still play in order without gaps or overlaps. Stopping silences every piece at once.
export const OUT_RATE = 24000;
const LEAD_S = 0.05;

/** The part of an AudioContext the player uses, so that tests give it a clock of their own. */
export interface PlaybackContext {
  readonly currentTime: number;
  readonly sampleRate: number;
  createBuffer(channels: number, length: number, rate: number): AudioBuffer;
  createBufferSource(): AudioBufferSourceNode;
}

export class ReplyPlayer {
  private next = 0;
  private readonly playing = new Set<AudioBufferSourceNode>();

  /** `onIdle` runs when the last scheduled piece ended by itself. */
  constructor(
    private readonly ctx: PlaybackContext,
    private readonly output: AudioNode,
    private readonly onIdle: () => void,
  ) {}

  get active(): number {
    return this.playing.size;
  }

  /** Schedules a piece of samples at 24 kHz; an empty piece is dropped. Whether it was scheduled. */
  play(samples: Float32Array): boolean {
    if (samples.length === 0) return false;
    const buffer = this.ctx.createBuffer(1, samples.length, OUT_RATE);
    buffer.getChannelData(0).set(samples);
    const source = this.ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(this.output);
    const at = Math.max(this.ctx.currentTime + LEAD_S, this.next);
    this.next = at + samples.length / OUT_RATE;
    this.playing.add(source);
    source.onended = () => {
      if (!this.playing.delete(source)) return;
      if (this.playing.size === 0) this.onIdle();
    };
    source.start(at);
    return true;
  }

  /** Stops every piece and starts the schedule afresh. */
  stop(): void {
    const all = [...this.playing];
    this.playing.clear();
    for (const s of all) {
      s.onended = null;
      try {
        s.stop();
      } catch {
        // a piece that never started cannot be stopped; it is dropped all the same
      }
      s.disconnect();
    }
    this.next = 0;
  }
}
