// The audio player as a user meets it: one player plays at a time, the keys seek within the track,
// the speed button cycles, and a waveform is measured once per address.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AudioPlayer, clearWaveformCache } from "./AudioPlayer";
import { WAVE_MAX_BYTES } from "./waveform";
import { sleep } from "../core/service/clock";

// jsdom has no media playback: play and pause only flip a flag and send their events.
const paused = new WeakMap<HTMLMediaElement, boolean>();
beforeEach(() => {
  Object.defineProperty(HTMLMediaElement.prototype, "paused", {
    configurable: true,
    get(this: HTMLMediaElement) {
      return paused.get(this) ?? true;
    },
  });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    paused.set(this, false);
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
    paused.set(this, true);
    this.dispatchEvent(new Event("pause"));
  });
  clearWaveformCache();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const noBytes = () => new Promise<Uint8Array>(() => {});

/** Gives a player's audio element a known duration and a position that can be set. */
function withDuration(player: HTMLElement, duration: number, at = 0) {
  const audio = player.querySelector("audio")!;
  let t = at;
  Object.defineProperty(audio, "duration", { configurable: true, value: duration });
  Object.defineProperty(audio, "currentTime", { configurable: true, get: () => t, set: (v) => (t = v) });
  fireEvent(audio, new Event("loadedmetadata"));
  return { audio, position: () => t };
}

describe("AudioPlayer", () => {
  it("starting a second player pauses the first", async () => {
    render(
      <>
        <div data-testid="a">
          <AudioPlayer src="/api/media/a.wav" title="Первый" fetchBytes={noBytes} />
        </div>
        <div data-testid="b">
          <AudioPlayer src="/api/media/b.wav" title="Второй" fetchBytes={noBytes} />
        </div>
      </>,
    );
    const a = screen.getByTestId("a");
    const b = screen.getByTestId("b");
    await act(async () => fireEvent.click(within(a).getByRole("button", { name: "Слушать" })));
    expect(within(a).getByRole("button", { name: "Пауза" })).toBeTruthy();
    await act(async () => fireEvent.click(within(b).getByRole("button", { name: "Слушать" })));
    expect(within(b).getByRole("button", { name: "Пауза" })).toBeTruthy();
    expect(within(a).getByRole("button", { name: "Слушать" })).toBeTruthy();
  });

  it("arrow keys seek by five seconds within the track; the speed button cycles", () => {
    render(<AudioPlayer src="/api/media/a.wav" fetchBytes={noBytes} />);
    const slider = screen.getByRole("slider", { name: "Перемотка" });
    const { position } = withDuration(slider.closest(".aplayer") as HTMLElement, 8, 3);
    fireEvent.keyDown(slider, { key: "ArrowLeft" });
    expect(position()).toBe(0);
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 из 0:08");
    fireEvent.keyDown(slider, { key: "ArrowRight" });
    fireEvent.keyDown(slider, { key: "ArrowRight" });
    expect(position()).toBe(8);

    const speed = screen.getByRole("button", { name: "1×" });
    const labels = [];
    for (let i = 0; i < 5; i++) {
      fireEvent.click(speed);
      labels.push(speed.textContent);
    }
    expect(labels).toEqual(["1,25×", "1,5×", "2×", "0,75×", "1×"]);
  });

  it("shows the track's given length until the file tells its own, and keeps it when the file cannot", () => {
    render(<AudioPlayer src="/api/media/a.mp3" length={5} fetchBytes={noBytes} />);
    const slider = screen.getByRole("slider", { name: "Перемотка" });
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 из 0:05");
    const player = slider.closest(".aplayer") as HTMLElement;
    withDuration(player, Infinity);
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 из 0:05");
    withDuration(player, 7);
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 из 0:07");
  });

  it("measures a waveform once per address and keeps the placeholder for files over 60 MiB", async () => {
    class Decoder {
      async decodeAudioData() {
        return { getChannelData: () => new Float32Array(9000).fill(0.2) };
      }
      close() {}
    }
    vi.stubGlobal("AudioContext", Decoder);
    const fetchBytes = vi.fn(async () => new Uint8Array(16));
    const first = render(<AudioPlayer src="/api/media/song.wav" fetchBytes={fetchBytes} />);
    await vi.waitFor(() => expect(first.container.querySelector(".ap-wave:not(.estimate)")).toBeTruthy());
    const second = render(<AudioPlayer src="/api/media/song.wav" fetchBytes={fetchBytes} />);
    expect(second.container.querySelector(".ap-wave:not(.estimate)")).toBeTruthy();
    expect(fetchBytes).toHaveBeenCalledTimes(1);

    const huge = vi.fn(async () => ({ length: WAVE_MAX_BYTES + 1 }) as Uint8Array);
    const big = render(<AudioPlayer src="/api/media/long.wav" fetchBytes={huge} />);
    await vi.waitFor(() => expect(huge).toHaveBeenCalled());
    await act(() => sleep(20));
    expect(big.container.querySelector(".ap-wave.estimate")).toBeTruthy();
  });
});
