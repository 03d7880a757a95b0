// The audio player's pure parts: the waveform drawn from the address before the audio is known,
// the measured one, the clock text and the playback speeds.

export const WAVE_BARS = 90;
/** Bytes above this are not decoded for a waveform. */
export const WAVE_MAX_BYTES = 60 * 1024 * 1024;
export const SPEEDS = [1, 1.25, 1.5, 2, 0.75];

/** A stable shape from the address (FNV-1a of its UTF-16 code units, then a 32-bit mix per bar). */
export function placeholderWaveform(url: string): number[] {
  let h = 2166136261;
  for (let i = 0; i < url.length; i++) h = Math.imul(h ^ url.charCodeAt(i), 16777619);
  const bars: number[] = [];
  for (let n = 0; n < WAVE_BARS; n++) {
    h = Math.imul(h ^ (h >>> 13), 1274126177);
    const r = ((h >>> 0) % 1000) / 1000;
    bars.push(Math.min(1, 0.25 + 0.55 * 0.6 * Math.abs(Math.sin(n / 7)) + 0.35 * r));
  }
  return bars;
}

/** Bar heights from decoded samples: RMS of every 16th sample per block, scaled to the peak. */
export function barsFromSamples(samples: Float32Array): number[] {
  const block = Math.max(1, Math.floor(samples.length / WAVE_BARS));
  const values: number[] = [];
  for (let c = 0; c < WAVE_BARS; c++) {
    const start = c * block;
    const end = Math.min(samples.length, (c + 1) * block);
    let sum = 0;
    let count = 0;
    for (let i = start; i < end; i += 16) {
      sum += samples[i] * samples[i];
      count++;
    }
    values.push(count ? Math.sqrt(sum / count) : 0);
  }
  const peak = Math.max(...values, 0.000001);
  return values.map((v) => Math.max(0.08, (v / peak) ** 1.3));
}

export interface AudioDecoder {
  decodeAudioData(data: ArrayBuffer): Promise<{ getChannelData(channel: number): Float32Array }>;
  close?(): Promise<void> | void;
}

const pageDecoder = (): AudioDecoder => {
  const Ctx =
    (globalThis as { AudioContext?: new () => AudioDecoder }).AudioContext ??
    (globalThis as { webkitAudioContext?: new () => AudioDecoder }).webkitAudioContext;
  if (!Ctx) throw new Error("no audio decoder");
  return new Ctx();
};

/** Decodes the bytes with the page's audio decoder (first channel) into bars; the decoder is released. */
export async function measureWaveform(
  bytes: Uint8Array,
  makeDecoder: () => AudioDecoder = pageDecoder,
): Promise<number[]> {
  const decoder = makeDecoder();
  try {
    const copy = bytes.slice().buffer as ArrayBuffer;
    const audio = await decoder.decodeAudioData(copy);
    return barsFromSamples(audio.getChannelData(0));
  } finally {
    try {
      await decoder.close?.();
    } catch {
      // a decoder that cannot be closed is left to the page
    }
  }
}

/** "m:ss"; a value that is not finite or is negative counts as 0. */
export function formatClock(s: number): string {
  const v = Number.isFinite(s) && s > 0 ? Math.floor(s) : 0;
  return `${Math.floor(v / 60)}:${String(v % 60).padStart(2, "0")}`;
}

/** "1×" at 1, otherwise the value with a decimal comma ("1,25×"). */
export function speedLabel(speed: number): string {
  return String(speed).replace(".", ",") + "×";
}

export function nextSpeed(speed: number): number {
  const i = SPEEDS.indexOf(speed);
  return SPEEDS[(i + 1) % SPEEDS.length];
}
