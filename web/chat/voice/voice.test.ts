// Voice mode without a microphone: the WAV encoding, the phrase detector fed frames of known
// levels, the reply's schedule on a fake audio clock, and whole turns against the stand-in.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { base64ToBytes } from "../../core/host/base64";
import { apiStream } from "../../core/service/stream";
import { startChatStandin, type ChatStandin } from "../../core/testing/signedIn";
import { FRAME_SAMPLES, PhraseDetector } from "./detector";
import { ReplyPlayer, type PlaybackContext } from "./player";
import { newSessionId, VoiceSession, type VoiceId } from "./session";
import { base64Of, decodePcm16, encodeWav16k } from "./wav";
import { sleep } from "../../core/service/clock";

const RATE = 48000;
const FRAME_MS = (FRAME_SAMPLES / RATE) * 1000;

/** A frame of a steady tone of the given amplitude (0 = silence); its level is amplitude / √2. */
function frame(amplitude: number, samples = FRAME_SAMPLES): Float32Array {
  const out = new Float32Array(samples);
  for (let i = 0; i < samples; i++) out[i] = amplitude * Math.sin((2 * Math.PI * 220 * i) / RATE);
  return out;
}
const framesFor = (ms: number) => Math.ceil(ms / FRAME_MS);

function wavFields(b64: string) {
  const bytes = base64ToBytes(b64);
  const v = new DataView(bytes.buffer);
  const text = (at: number, n: number) => String.fromCharCode(...bytes.subarray(at, at + n));
  return {
    riff: text(0, 4) + text(8, 4) + text(12, 4) + text(36, 4),
    size: v.getUint32(4, true),
    format: v.getUint16(20, true),
    channels: v.getUint16(22, true),
    rate: v.getUint32(24, true),
    byteRate: v.getUint32(28, true),
    block: v.getUint16(32, true),
    bits: v.getUint16(34, true),
    data: v.getUint32(40, true),
    sample: (i: number) => v.getInt16(44 + 2 * i, true),
    length: bytes.length,
  };
}

describe("encodeWav16k", () => {
  it("writes the 16 kHz mono header and picks every third sample of 48 kHz, clamped and scaled", () => {
    const a = Float32Array.from([0.5, 9, 9, -1.5, 9, 9, 1, 9]);
    const b = Float32Array.from([9, -0.25, 9, 9]);
    const wav = wavFields(encodeWav16k([a, b], 48000));
    expect(wav).toMatchObject({
      riff: "RIFFWAVEfmt data",
      size: 36 + 8,
      format: 1,
      channels: 1,
      rate: 16000,
      byteRate: 32000,
      block: 2,
      bits: 16,
      data: 8,
      length: 52,
    });
    expect([0, 1, 2, 3].map(wav.sample)).toEqual([16383, -32768, 32767, -8192]);
  });

  it("a rate that does not divide evenly keeps floor(total / ratio) samples", () => {
    expect(wavFields(encodeWav16k([new Float32Array(441)], 44100)).data).toBe(2 * 160);
    expect(wavFields(encodeWav16k([], 48000)).length).toBe(44);
  });

  it.each([0, 1, 2, 3, 32766, 32767, 70001])("Base64 of %i bytes matches the platform's", (size) => {
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 37 + 11) & 255);
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    expect(base64Of(bytes)).toBe(btoa(binary));
  });

  it("reply pieces decode to value / 32,768", () => {
    const bytes = new Uint8Array([0x00, 0x80, 0xff, 0x7f, 0x00, 0x40]);
    const b64 = btoa(String.fromCharCode(...bytes));
    expect(Array.from(decodePcm16(b64))).toEqual([-1, 32767 / 32768, 0.5]);
  });
});

describe("the phrase detector", () => {
  /** Feeds a script of [amplitude, ms] runs; the steps that were not "none", with the frame index. */
  function run(script: [number, number][], busy = false) {
    const d = new PhraseDetector(RATE);
    const steps: { at: number; kind: string; interrupt?: boolean; ms?: number }[] = [];
    let at = 0;
    for (const [amp, ms] of script)
      for (let i = 0; i < framesFor(ms); i++, at++) {
        const step = d.push(frame(amp), { busy, idle: false });
        if (step.kind === "start") steps.push({ at, kind: "start", interrupt: step.interrupt });
        if (step.kind === "end")
          steps.push({ at, kind: "end", ms: step.frames ? step.frames.length * FRAME_MS : undefined });
      }
    return steps;
  }

  it("a cough of 200 ms starts a phrase but is not sent", () => {
    expect(
      run([
        [0.3, 200],
        [0, 1000],
      ]).map((s) => [s.kind, s.ms]),
    ).toEqual([
      ["start", undefined],
      ["end", undefined],
    ]);
  });

  it("a second of speech then a pause is sent with the pause that ended it", () => {
    const steps = run([
      [0, 500],
      [0.3, 1000],
      [0, 1200],
    ]);
    expect(steps.map((s) => s.kind)).toEqual(["start", "end"]);
    expect(steps[1]!.ms).toBeGreaterThan(1500);
  });

  it("while a reply plays, speech must pass the raised threshold for 300 ms to interrupt", () => {
    // 0.04 is above the quiet threshold (0.018 × √2 in amplitude) but below 2.4 times it.
    expect(run([[0.04, 1000]], true)).toEqual([]);
    const steps = run([[0.3, 400]], true);
    expect(steps[0]).toMatchObject({ kind: "start", interrupt: true });
    expect(steps[0]!.at).toBe(framesFor(300) - 1);
  });

  it("a monologue is cut and sent after 60 seconds without a pause", () => {
    const steps = run([[0.3, 61_000]]);
    expect(steps.slice(0, 2).map((s) => s.kind)).toEqual(["start", "end"]);
    expect(steps[1]!.ms).toBeGreaterThan(60_000);
    expect(steps[1]!.ms).toBeLessThan(60_000 + FRAME_MS * 2);
  });

  it("paused frames only give the level", () => {
    const d = new PhraseDetector(RATE);
    for (let i = 0; i < 40; i++) expect(d.push(frame(0.3), { busy: false, idle: true }).kind).toBe("none");
    expect(d.level).toBeCloseTo(0.3 / Math.SQRT2, 2);
    expect(d.voiced).toBe(0);
  });
});

// ---- a fake audio graph ---------------------------------------------------------------------------

class FakeSource {
  buffer: { length: number } | null = null;
  onended: (() => void) | null = null;
  startedAt: number | null = null;
  stopped = false;
  connect() {}
  disconnect() {}
  start(at: number) {
    this.startedAt = at;
  }
  stop() {
    this.stopped = true;
  }
}

class FakeContext {
  currentTime = 0;
  closed = false;
  sources: FakeSource[] = [];
  processor: { onaudioprocess: ((e: unknown) => void) | null; connect(): void; disconnect(): void } | null =
    null;
  destination = {};
  constructor(readonly sampleRate: number) {}
  createBuffer(_c: number, length: number) {
    const data = new Float32Array(length);
    return { length, getChannelData: () => data };
  }
  createBufferSource() {
    const s = new FakeSource();
    this.sources.push(s);
    return s;
  }
  createAnalyser() {
    return { fftSize: 0, connect() {}, getByteTimeDomainData: (a: Uint8Array) => a.fill(128) };
  }
  createMediaStreamSource() {
    return { connect() {}, disconnect() {} };
  }
  createScriptProcessor() {
    this.processor = { onaudioprocess: null, connect() {}, disconnect() {} };
    return this.processor;
  }
  resume() {
    return Promise.resolve();
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  /** Ends every piece that has started, as the clock passing them would. */
  endPlaying() {
    for (const s of this.sources) if (s.startedAt !== null && !s.stopped) s.onended?.();
  }
}

describe("the reply's schedule", () => {
  it("plays pieces back to back, never sooner than 50 ms ahead, and starts afresh after a stop", () => {
    const ctx = new FakeContext(24000);
    let idle = 0;
    const player = new ReplyPlayer(ctx as unknown as PlaybackContext, {} as AudioNode, () => idle++);
    expect(player.play(new Float32Array(0))).toBe(false);
    player.play(new Float32Array(2400)); // 0.1 s
    player.play(new Float32Array(4800)); // 0.2 s
    ctx.currentTime = 1;
    player.play(new Float32Array(2400));
    expect(ctx.sources.map((s) => s.startedAt)).toEqual([0.05, 0.15000000000000002, 1.05]);
    ctx.sources[0]!.onended?.();
    expect(idle).toBe(0);
    ctx.sources[1]!.onended?.();
    ctx.sources[2]!.onended?.();
    expect(idle).toBe(1);

    player.play(new Float32Array(24000));
    player.stop();
    expect(ctx.sources[3]!.stopped).toBe(true);
    expect(player.active).toBe(0);
    player.play(new Float32Array(2400));
    expect(ctx.sources[4]!.startedAt).toBe(1.05);
  });
});

describe("turns against the stand-in", () => {
  let s: ChatStandin;
  beforeAll(async () => (s = await startChatStandin()));
  afterAll(() => s.stop());
  beforeEach(() => s.signIn());

  function open(voice: { current: VoiceId }, getUserMedia?: () => Promise<MediaStream>) {
    const contexts: FakeContext[] = [];
    const tracks = [
      {
        stopped: false,
        stop() {
          this.stopped = true;
        },
      },
    ];
    const session = new VoiceSession({
      getUserMedia: getUserMedia ?? (async () => ({ getTracks: () => tracks }) as unknown as MediaStream),
      makeContext: (o) => {
        const c = new FakeContext(o?.sampleRate ?? RATE);
        contexts.push(c);
        return c as unknown as AudioContext;
      },
      stream: apiStream,
      voice: () => voice.current,
      noMicText: "нет микрофона",
    });
    const phases: string[] = [];
    session.subscribe(() => {
      if (phases[phases.length - 1] !== session.state.phase) phases.push(session.state.phase);
    });
    const say = (script: [number, number][]) => {
      for (const [amp, ms] of script) for (let i = 0; i < framesFor(ms); i++) session.frame(frame(amp));
    };
    return { session, contexts, tracks, phases, say };
  }

  const turns = async () => (await s.log()).filter((r) => r.path === "/api/voice/turn");
  const until = async (check: () => boolean) => {
    for (let i = 0; i < 200 && !check(); i++) await sleep(10);
    expect(check()).toBe(true);
  };

  it("a phrase goes as a 16 kHz WAV; the reply plays; the next turn keeps the session, the chat and the new voice", async () => {
    const voice = { current: "coral" as VoiceId };
    const { session, contexts, phases, say } = open(voice);
    await session.open();
    expect(contexts.map((c) => c.sampleRate)).toEqual([RATE, 24000]);
    await s.script({ method: "POST", path: "/api/voice/turn", audioMs: 600, pieceDelayMs: 5 });
    say([
      [0, 300],
      [0.3, 1000],
      [0, 1000],
    ]);
    expect(session.state.phase).toBe("thinking");
    await until(() => session.state.chatId !== null);
    expect(session.state.user).toMatch(/^Фраза на \d+,\d с$/);
    expect(session.state.phase).toBe("speaking");
    voice.current = "ash"; // applies from the next turn
    contexts[1]!.endPlaying();
    expect(session.state.phase).toBe("listening");
    expect(phases).toEqual(["starting", "listening", "thinking", "speaking", "listening"]);

    say([
      [0.3, 800],
      [0, 1000],
    ]);
    await until(() => session.state.phase === "speaking");
    const [first, second] = (await turns()).map((r) => r.json as Record<string, string>);
    const wav = wavFields(first!.audio!);
    expect([wav.rate, wav.channels, wav.bits]).toEqual([16000, 1, 16]);
    expect(wav.data).toBeGreaterThan(32000 * 1.5);
    expect(first).toMatchObject({ chatId: null, voice: "coral" });
    expect(second).toMatchObject({ session: first!.session, chatId: session.state.chatId, voice: "ash" });
    expect(first!.session).toMatch(/^[0-9a-z]{12}$/);
    session.close();
  });

  it("speech while the reply plays stops it and starts a new phrase; closing releases everything", async () => {
    const { session, contexts, tracks, say } = open({ current: "coral" });
    await session.open();
    await s.script({ method: "POST", path: "/api/voice/turn", audioMs: 4000, pieceDelayMs: 40 });
    say([
      [0.3, 800],
      [0, 1000],
    ]);
    await until(() => session.state.phase === "speaking" && session.state.reply !== "");
    const playing = contexts[1]!.sources.filter((x) => !x.stopped);
    expect(playing.length).toBeGreaterThan(0);
    // Louder than the phrase before: over the threshold raised while the reply plays.
    say([[0.6, 400]]);
    expect(session.state.phase).toBe("listening");
    expect(session.state.reply).toBe("");
    expect(playing.every((x) => x.stopped)).toBe(true);
    // The dropped turn's late pieces play nothing.
    const count = contexts[1]!.sources.length;
    await sleep(150);
    expect(contexts[1]!.sources.length).toBe(count);

    session.close();
    expect(tracks[0]!.stopped).toBe(true);
    expect(contexts.every((c) => c.closed)).toBe(true);
    expect(contexts[0]!.processor!.onaudioprocess).toBeNull();
  });

  it("a refused microphone shows its text without «Слушать снова»; a refused turn is an error to listen again from", async () => {
    const denied = open({ current: "coral" }, () =>
      Promise.reject(new DOMException("no", "NotAllowedError")),
    );
    await denied.session.open();
    expect(denied.session.state).toMatchObject({ phase: "error", error: "нет микрофона", micOpen: false });

    const { session, say } = open({ current: "coral" });
    await session.open();
    await s.script({
      method: "POST",
      path: "/api/voice/turn",
      status: 503,
      body: { error: "Голос недоступен" },
    });
    say([
      [0.3, 800],
      [0, 1000],
    ]);
    await until(() => session.state.phase === "error");
    expect(session.state).toMatchObject({ error: "Голос недоступен", micOpen: true });
    session.togglePause(); // disabled in an error
    expect(session.state.paused).toBe(false);
    session.listenAgain();
    expect(session.state).toMatchObject({ phase: "listening", error: "", user: "" });
    session.togglePause();
    expect(session.state).toMatchObject({ phase: "paused", paused: true });
    say([
      [0.3, 800],
      [0, 1000],
    ]); // ignored while paused
    session.togglePause();
    expect(session.state.phase).toBe("listening");
    expect((await turns()).length).toBe(1);
    session.close();
  });

  it("session ids are 12 base-36 characters", () => {
    expect(newSessionId(() => new Uint8Array(12).fill(71))).toBe("z".repeat(12));
  });
});
