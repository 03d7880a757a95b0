import { transcribeFile } from "./transfers";
import {
  MIC_DENIED_TEXTS,
  MICROPHONE_NOT_FOUND_TEXT,
  microphoneErrorText,
  NO_MICROPHONE_TEXT,
  NO_RECORDER_TEXT,
  VoiceRecorder,
} from "./VoiceRecorder";

vi.mock("./transfers", () => ({ transcribeFile: vi.fn() }));

// A stand-in for the browser's recorder: stopping delivers the recorded bytes, then the stop event.
class FakeRecorder extends EventTarget {
  static supported = new Set<string>();
  static isTypeSupported = (t: string) => FakeRecorder.supported.has(t);
  static last: FakeRecorder | null = null;
  static bytes = 5_000;
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  slice = 0;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  constructor(
    public stream: unknown,
    options?: { mimeType?: string },
  ) {
    super();
    this.mimeType = options?.mimeType ?? "";
    FakeRecorder.last = this;
  }
  start(slice: number) {
    this.slice = slice;
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    setTimeout(() => {
      this.ondataavailable?.({ data: new Blob([new Uint8Array(0)]) });
      this.ondataavailable?.({ data: new Blob([new Uint8Array(FakeRecorder.bytes)]) });
      this.dispatchEvent(new Event("stop"));
    }, 0);
  }
}

function setUp({ supported = ["audio/webm;codecs=opus", "audio/webm"], mic = true } = {}) {
  FakeRecorder.supported = new Set(supported);
  FakeRecorder.bytes = 5_000;
  const track = { stop: vi.fn() };
  const getUserMedia = vi.fn(() =>
    mic ? Promise.resolve({ getTracks: () => [track] }) : Promise.reject(new Error("denied")),
  );
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  vi.stubGlobal("navigator", { mediaDevices: { getUserMedia } });
  let time = 0;
  const clock = { now: () => time, pass: (ms: number) => (time += ms) };
  const transcribe = vi.mocked(transcribeFile);
  transcribe.mockReset();
  transcribe.mockResolvedValue({ text: "  привет мир \n" });
  return { track, getUserMedia, clock, transcribe, recorder: new VoiceRecorder(clock.now) };
}

afterEach(() => vi.unstubAllGlobals());

describe("VoiceRecorder", () => {
  test("records with the best type and sends a dictation as voice.webm", async () => {
    const { recorder, getUserMedia, clock, transcribe, track } = setUp();
    await recorder.start();
    expect(getUserMedia).toHaveBeenCalledWith({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    });
    expect(recorder.recording).toBe(true);
    expect([FakeRecorder.last!.mimeType, FakeRecorder.last!.slice]).toEqual(["audio/webm;codecs=opus", 250]);
    clock.pass(2_000);
    await expect(recorder.stop()).resolves.toBe("привет мир");
    const [file, options, signal] = transcribe.mock.calls[0];
    expect([file.name, file.type, file.data.length]).toEqual(["voice.webm", "audio/webm", 5_000]);
    expect(options).toEqual({ speakers: false, summary: false, dictation: true });
    expect(signal).toBeInstanceOf(AbortSignal);
    expect(track.stop).toHaveBeenCalled();
    expect(recorder.recording).toBe(false);
  });

  test.each([
    [["audio/mp4"], "voice.m4a", "audio/mp4"],
    [["audio/ogg"], "voice.ogg", "audio/ogg"],
    [[], "voice.m4a", "audio/mp4"],
  ])("with only %j supported the upload is %s typed %s", async (supported, name, type) => {
    const { recorder, clock, transcribe } = setUp({ supported });
    await recorder.start();
    clock.pass(1_000);
    await recorder.stop();
    expect([transcribe.mock.calls[0][0].name, transcribe.mock.calls[0][0].type]).toEqual([name, type]);
  });

  test.each([
    ["shorter than 400 ms", 399, 5_000],
    ["under 2,000 bytes", 3_000, 1_999],
  ])("a recording %s returns nothing and sends nothing", async (_, ms, bytes) => {
    const { recorder, clock, transcribe, track } = setUp();
    await recorder.start();
    FakeRecorder.bytes = bytes;
    clock.pass(ms);
    await expect(recorder.stop()).resolves.toBe("");
    expect(transcribe).not.toHaveBeenCalled();
    expect(track.stop).toHaveBeenCalled();
  });

  test("stop without a recording gives an empty text", async () => {
    const { recorder } = setUp();
    await expect(recorder.stop()).resolves.toBe("");
  });

  test("start fails with the user's texts", async () => {
    vi.stubGlobal("navigator", {});
    await expect(new VoiceRecorder().start()).rejects.toThrow(NO_RECORDER_TEXT);
    const { recorder } = setUp({ mic: false });
    await expect(recorder.start()).rejects.toThrow(NO_MICROPHONE_TEXT);
  });

  test("a refused microphone sends each system's person to its own settings; a missing one says so", () => {
    const denied = new DOMException("denied", "NotAllowedError");
    const missing = new DOMException("none", "NotFoundError");
    expect(microphoneErrorText(denied, "win")).toContain("Конфиденциальность - Микрофон");
    expect(microphoneErrorText(denied, "mac")).toContain("Конфиденциальность и безопасность - Микрофон");
    expect(microphoneErrorText(denied, "other")).toBe(MIC_DENIED_TEXTS.other);
    expect(MIC_DENIED_TEXTS.other).not.toContain("Конфиденциальность");
    for (const system of ["win", "mac", "other"] as const)
      expect(microphoneErrorText(missing, system)).toBe(MICROPHONE_NOT_FOUND_TEXT);
    expect(microphoneErrorText("odd", "other")).toBe(MIC_DENIED_TEXTS.other);
    // These tests run outside Windows and macOS.
    expect(NO_MICROPHONE_TEXT).toBe(MIC_DENIED_TEXTS.other);
  });

  test("cancel during transcription aborts it, releases the microphone and delivers no text", async () => {
    const { recorder, clock, transcribe, track } = setUp();
    transcribe.mockImplementation(
      (_file, _options, signal) =>
        new Promise((_, reject) =>
          signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        ),
    );
    await recorder.start();
    clock.pass(1_000);
    const text = recorder.stop();
    await vi.waitFor(() => expect(transcribe).toHaveBeenCalled());
    recorder.cancel();
    await expect(text).rejects.toMatchObject({ name: "AbortError" });
    expect(track.stop).toHaveBeenCalled();
  });

  test.each([
    ["a stop", (r: VoiceRecorder) => r.stop()],
    ["a cancel", (r: VoiceRecorder) => r.cancel()],
  ])("%s while the microphone opens leaves it closed once it has opened", async (_, end) => {
    const { recorder, getUserMedia, transcribe, track } = setUp();
    let open: (stream: { getTracks: () => (typeof track)[] }) => void = () => {};
    getUserMedia.mockImplementationOnce(() => new Promise((resolve) => (open = resolve)));
    FakeRecorder.last = null;
    const started = recorder.start();
    const ended = end(recorder);
    open({ getTracks: () => [track] });
    await started;
    await expect(Promise.resolve(ended)).resolves.toBeOneOf(["", undefined]);
    expect(track.stop).toHaveBeenCalled();
    expect(recorder.recording).toBe(false);
    expect((FakeRecorder.last as FakeRecorder | null)?.state ?? "inactive").toBe("inactive");
    expect(transcribe).not.toHaveBeenCalled();
  });

  test("cancel while recording discards the recording", async () => {
    const { recorder, clock, transcribe, track } = setUp();
    await recorder.start();
    clock.pass(1_000);
    recorder.cancel();
    expect(track.stop).toHaveBeenCalled();
    expect(recorder.recording).toBe(false);
    await expect(recorder.stop()).resolves.toBe("");
    expect(transcribe).not.toHaveBeenCalled();
  });
});
