// The composer's dictate button over the page's media interfaces: clicks while the microphone opens
// start nothing more, and a recorder that finishes opening after the button has gone lets the
// microphone go at once.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { DictateButton } from "./DictateButton";

class Recorder {
  static made = 0;
  state = "inactive";
  mimeType = "";
  ondataavailable = null;
  static isTypeSupported = () => false;
  constructor() {
    Recorder.made++;
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
  }
}

function microphone() {
  const track = { stop: vi.fn() };
  let open: () => void = () => {};
  const getUserMedia = vi.fn(
    () => new Promise((resolve) => (open = () => resolve({ getTracks: () => [track] }))),
  );
  Recorder.made = 0;
  vi.stubGlobal("MediaRecorder", Recorder);
  vi.stubGlobal("navigator", { ...navigator, mediaDevices: { getUserMedia } });
  return { track, getUserMedia, open: () => act(async () => open()) };
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("a double click opens one microphone and one recorder", async () => {
  const mic = microphone();
  render(<DictateButton onText={() => {}} />);
  const button = screen.getByRole("button", { name: "Надиктовать" });
  fireEvent.click(button);
  fireEvent.click(button);
  await mic.open();
  expect(mic.getUserMedia).toHaveBeenCalledTimes(1);
  expect(Recorder.made).toBe(1);
  await screen.findByRole("button", { name: "Остановить запись" });
  expect(mic.track.stop).not.toHaveBeenCalled();
});

it("a recorder that opens after the button has gone stops the microphone", async () => {
  const mic = microphone();
  const { unmount } = render(<DictateButton onText={() => {}} />);
  fireEvent.click(screen.getByRole("button", { name: "Надиктовать" }));
  unmount();
  await mic.open();
  expect(mic.track.stop).toHaveBeenCalled();
});
