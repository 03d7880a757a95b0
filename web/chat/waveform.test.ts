import { describe, expect, it } from "vitest";
import {
  SPEEDS,
  WAVE_BARS,
  barsFromSamples,
  formatClock,
  measureWaveform,
  nextSpeed,
  placeholderWaveform,
  speedLabel,
} from "./waveform";

describe("waveforms", () => {
  it("the placeholder is stable per address, 90 bars between 0.25 and 1, and differs between addresses", () => {
    const a = placeholderWaveform("/api/media/a.mp3");
    expect(a).toHaveLength(WAVE_BARS);
    expect(placeholderWaveform("/api/media/a.mp3")).toEqual(a);
    expect(Math.min(...a)).toBeGreaterThanOrEqual(0.25);
    expect(Math.max(...a)).toBeLessThanOrEqual(1);
    expect(placeholderWaveform("/api/media/b.mp3")).not.toEqual(a);
    // FNV-1a with 32-bit wrap-around: the empty address starts from the offset basis.
    const h = Math.imul(2166136261 ^ (2166136261 >>> 13), 1274126177);
    expect(placeholderWaveform("")[0]).toBeCloseTo(0.25 + 0.35 * (((h >>> 0) % 1000) / 1000), 12);
  });

  it("measured bars follow the loudness, scaled to the peak with a floor of 0.08", () => {
    const samples = new Float32Array(WAVE_BARS * 32);
    for (let i = 0; i < samples.length; i++) samples[i] = i < samples.length / 2 ? 0 : 0.5;
    const bars = barsFromSamples(samples);
    expect(bars).toHaveLength(WAVE_BARS);
    expect(bars.slice(0, 45).every((b) => b === 0.08)).toBe(true);
    expect(bars.slice(45).every((b) => Math.abs(b - 1) < 1e-9)).toBe(true);
    expect(barsFromSamples(new Float32Array(10)).every((b) => b === 0.08)).toBe(true);
  });

  it("the decoder is released whether decoding works or fails", async () => {
    let closed = 0;
    const decoder = (ok: boolean) => () => ({
      decodeAudioData: async () => {
        if (!ok) throw new Error("bad audio");
        return { getChannelData: () => new Float32Array(900).fill(0.3) };
      },
      close: () => void closed++,
    });
    expect(await measureWaveform(new Uint8Array(4), decoder(true))).toHaveLength(WAVE_BARS);
    await expect(measureWaveform(new Uint8Array(4), decoder(false))).rejects.toThrow("bad audio");
    expect(closed).toBe(2);
  });
});

describe("clock and speeds", () => {
  it.each([
    [0, "0:00"],
    [3.9, "0:03"],
    [65, "1:05"],
    [-4, "0:00"],
    [NaN, "0:00"],
    [Infinity, "0:00"],
  ])("formatClock(%s) = %s", (s, want) => expect(formatClock(s)).toBe(want));

  it("the speed button cycles 1× → 1,25× → 1,5× → 2× → 0,75× → 1×", () => {
    const seen: string[] = [];
    let speed = SPEEDS[0];
    for (let i = 0; i <= SPEEDS.length; i++) {
      seen.push(speedLabel(speed));
      speed = nextSpeed(speed);
    }
    expect(seen).toEqual(["1×", "1,25×", "1,5×", "2×", "0,75×", "1×"]);
  });
});
