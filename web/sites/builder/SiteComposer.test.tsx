// The composer's voice prompt: it stops by itself at the 120th second and hands the recording on.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { collectToasts } from "../../core/testing/signedIn";
import { defer } from "../../core/service/clock";
import { VoicePromptButton } from "./SiteComposer";

// The browser's recorder as far as the voice prompt uses it.
class FakeRecorder extends EventTarget {
  static isTypeSupported = (t: string) => t === "audio/webm";
  static last: FakeRecorder | null = null;
  state: "inactive" | "recording" = "inactive";
  mimeType = "audio/webm";
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  constructor() {
    super();
    FakeRecorder.last = this;
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    defer(() => {
      this.ondataavailable?.({ data: new Blob([new Uint8Array(100)]) });
      this.dispatchEvent(new Event("stop"));
    });
  }
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

test("the 120th second ends the recording by itself", async () => {
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  vi.stubGlobal("navigator", {
    mediaDevices: { getUserMedia: () => Promise.resolve({ getTracks: () => [{ stop() {} }] }) },
  });
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  const onText = vi.fn();
  const toasts = collectToasts();
  onTestFinished(() => toasts.stop());
  render(<VoicePromptButton onText={onText} disabled={false} />);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Сказать голосом" })));
  const stop = screen.getByRole("button", { name: "Остановить запись" });
  act(() => vi.advanceTimersByTime(119_000));
  expect(stop.textContent).toBe("1:59");
  expect(FakeRecorder.last!.state).toBe("recording");
  act(() => vi.advanceTimersByTime(1_000));
  expect(FakeRecorder.last!.state).toBe("inactive");
  expect(screen.queryByRole("button", { name: "Остановить запись" })).toBeNull();
  // A recording under 2,000 bytes is dropped: no text and no message.
  await waitFor(() =>
    expect((screen.getByRole("button", { name: "Сказать голосом" }) as HTMLButtonElement).disabled).toBe(
      false,
    ),
  );
  expect(onText).not.toHaveBeenCalled();
  expect(toasts.texts).toEqual([]);
});
