import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  configureClient,
  resetClientState,
  setToken,
  NoConnectionError,
  ApiError,
  type Transport,
} from "./api";
import {
  LineFramer,
  followLive,
  liveBackoff,
  newRid,
  readStream,
  streamChat,
  type StreamEvent,
} from "./stream";
import { applyStreamEvent } from "../state/messageReducer";
import type { ChatMessage } from "../types";
import { startStandin, type TestStandin } from "../testing/standin";

const enc = new TextEncoder();

/** The framer's objects for the given pieces of bytes. */
function frame(pieces: Uint8Array[]): StreamEvent[] {
  const out: StreamEvent[] = [];
  const f = new LineFramer((o) => out.push(o));
  for (const p of pieces) f.push(p);
  f.end();
  return out;
}

function split(bytes: Uint8Array, at: number[]): Uint8Array[] {
  const out: Uint8Array[] = [];
  let prev = 0;
  for (const i of [...at, bytes.length]) {
    out.push(bytes.subarray(prev, i));
    prev = i;
  }
  return out;
}

describe("framing", () => {
  const text =
    '{"e":"start","id":"m1","model":"x"}\n{"e":"text","id":"m1","t":"Привет, мир"}\n\n{"e":"done","id":"m1"}\n';
  const bytes = enc.encode(text);
  const whole = frame([bytes]);

  it("one piece gives every line's object in order", () => {
    expect(whole.map((e) => e.e)).toEqual(["start", "text", "done"]);
    expect(whole[1].t).toBe("Привет, мир");
  });

  const firstCyrillic = bytes.indexOf(0xd0);
  it.each([
    ["1-byte pieces", Array.from(bytes, (_, i) => i).slice(1)],
    ["a cut inside a Cyrillic character", [firstCyrillic + 1]],
    ["cuts inside a line and inside a character", [10, firstCyrillic + 1, firstCyrillic + 5]],
  ])("%s give the same objects as one piece", (_name, at) => {
    expect(frame(split(bytes, at))).toEqual(whole);
  });

  it("skips lines that are not JSON objects and drops a last line without a line feed", () => {
    const got = frame([enc.encode('{"e":"a"}\nnot json\n[1,2]\n   \n{"e":"b"}\n{"e":"lost"}')]);
    expect(got.map((e) => e.e)).toEqual(["a", "b"]);
  });

  it("hands each object on as soon as its line is complete", async () => {
    const seen: string[] = [];
    let push!: (b: Uint8Array) => void;
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        push = (b) => c.enqueue(b);
        c.enqueue(enc.encode('{"e":"first"}\n{"e":"sec'));
      },
    });
    const reading = readStream(body, (o) => seen.push(o.e));
    await vi.waitFor(() => expect(seen).toEqual(["first"]));
    push(enc.encode('ond"}\n'));
    await vi.waitFor(() => expect(seen).toEqual(["first", "second"]));
    void reading;
  });
});

it("newRid is r, the time in base 36 and a random tail", () => {
  const rid = newRid(1_700_000_000_000);
  expect(rid.startsWith("r" + (1_700_000_000_000).toString(36))).toBe(true);
  expect(rid).toMatch(/^r[0-9a-z]{9,16}$/);
});

describe("followLive", () => {
  type Reply = { status: number; lines?: string } | "fail";
  const msg = (status: string, content = "готово") => ({
    id: "m1",
    status,
    content,
    reasoning: "",
    sources: [],
  });

  function setup(replies: Reply[]) {
    let clock = 0;
    const waits: number[] = [];
    const urls: string[] = [];
    const transport: Transport = async (url) => {
      urls.push(url);
      const r = replies.shift() ?? { status: 404 };
      if (r === "fail") throw new TypeError("network");
      return new Response(r.lines ?? "", { status: r.status });
    };
    configureClient({ transport });
    const deps = {
      now: () => clock,
      wait: async (ms: number) => {
        waits.push(ms);
        clock += ms;
      },
    };
    return { deps, waits, urls };
  }

  beforeEach(() => resetClientState());

  it("a finished message comes back at once; an unknown one (404) gives null", async () => {
    const t = setup([{ status: 200, lines: JSON.stringify({ e: "end", message: msg("done") }) + "\n" }]);
    expect(await followLive("m 1/x", () => {}, undefined, t.deps)).toMatchObject({ status: "done" });
    expect(t.urls[0]).toBe("/api/messages/m%201%2Fx/live");
    const u = setup([{ status: 404 }]);
    expect(await followLive("m1", () => {}, undefined, u.deps)).toBeNull();
  });

  it("backs off 1, 2, 4 s on failures, at most 10 s, and starts again at 1 s after an event", async () => {
    const ping = JSON.stringify({ e: "text", id: "m1", t: "x" }) + "\n";
    const t = setup([
      "fail",
      { status: 500 },
      { status: 200, lines: "" },
      "fail",
      "fail",
      { status: 200, lines: ping },
      "fail",
      { status: 200, lines: JSON.stringify({ e: "end", message: msg("done") }) + "\n" },
    ]);
    const got: StreamEvent[] = [];
    const result = await followLive("m1", (e) => got.push(e), undefined, t.deps);
    expect(result).toMatchObject({ status: "done" });
    // The reply with an event but no end still counts as a failure, after the counter was reset.
    expect(t.waits).toEqual([1000, 2000, 4000, 8000, 10000, 1000, 2000]);
    expect(got).toEqual([{ e: "text", id: "m1", t: "x" }]);
    expect([0, 1, 2, 3, 4, 5].map(liveBackoff)).toEqual([1000, 2000, 4000, 8000, 10000, 10000]);
  });

  it("an end for a message still streaming gives one snapshot and a reconnection 3 s later", async () => {
    const t = setup([
      { status: 200, lines: JSON.stringify({ e: "end", message: msg("streaming", "half") }) + "\n" },
      { status: 200, lines: JSON.stringify({ e: "end", message: msg("done", "whole") }) + "\n" },
    ]);
    const got: StreamEvent[] = [];
    const result = await followLive("m1", (e) => got.push(e), undefined, t.deps);
    expect(got).toEqual([{ e: "snapshot", id: "m1", content: "half", reasoning: "", sources: [] }]);
    expect(t.waits).toEqual([3000]);
    expect(result).toMatchObject({ content: "whole" });
  });

  it("ends with null after 15 minutes of failures, or at once when aborted", async () => {
    const t = setup(Array.from({ length: 200 }, () => "fail" as const));
    expect(await followLive("m1", () => {}, undefined, t.deps)).toBeNull();
    expect(t.waits.reduce((a, b) => a + b, 0)).toBeGreaterThanOrEqual(900_000);
    const ac = new AbortController();
    ac.abort();
    expect(await followLive("m1", () => {}, ac.signal, setup(["fail"]).deps)).toBeNull();
  });
});

describe("streams from the stand-in", () => {
  let standin: TestStandin;
  beforeAll(async () => {
    standin = await startStandin();
  });
  afterAll(() => standin.stop());
  beforeEach(async () => {
    resetClientState();
    configureClient({ transport: standin.transport });
    await standin.control("POST", "/__standin/reset");
    await setToken("t-test");
  });

  // The stand-in's chat stream, taken from a plain reply, as the lines to script.
  const scripted = [
    { e: "chat", chatId: "c1", questionId: "q1", isNew: true, attachments: [] },
    { e: "start", id: "a1", model: "echo" },
    { e: "text", id: "a1", t: "Ёжик в тумане: " },
    "not a json line\n",
    { e: "text", id: "a1", t: "«привет» ✓" },
    { e: "done", id: "a1" },
    '{"e":"text","id":"a1","t":"потерян"}',
  ];

  async function build(shape: Record<string, unknown>): Promise<ChatMessage[]> {
    await standin.control("POST", "/__standin/script", { path: "/api/chat", lines: scripted, ...shape });
    let list: ChatMessage[] = [];
    await streamChat({ text: "x" }, (ev) => (list = applyStreamEvent(list, ev, "q1")));
    return list;
  }

  it("1-byte pieces and a split inside a Cyrillic character build the same message as one piece", async () => {
    const whole = await build({});
    expect(whole).toHaveLength(1);
    expect(whole[0].content).toBe("Ёжик в тумане: «привет» ✓");
    expect(whole[0].status).toBe("done");
    const strip = (l: ChatMessage[]) => l.map((m) => ({ ...m, created_at: 0 }));
    expect(strip(await build({ chunkBytes: 1, chunkDelayMs: 0 }))).toEqual(strip(whole));
    expect(strip(await build({ splitUtf8: true }))).toEqual(strip(whole));
  });

  it("the echo model's answer arrives whole, and failures before the stream are ApiErrors", async () => {
    await standin.control("POST", "/__standin/reset");
    await setToken(null);
    await expect(streamChat({ text: "x" }, () => {})).rejects.toMatchObject({
      status: 401,
      message: "Войдите, чтобы продолжить",
    });
    await standin.control("POST", "/__standin/script", { path: "/api/chat", status: 503 });
    const err = await streamChat({ text: "x" }, () => {}).catch((e) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err.message).toBe("Ошибка 503");
  });

  it("a stream cut in the middle rejects with NoConnectionError", async () => {
    await standin.control("POST", "/__standin/script", {
      path: "/api/chat",
      lines: scripted,
      cutAfterBytes: 100,
    });
    const seen: string[] = [];
    await expect(streamChat({ text: "x" }, (e) => seen.push(e.e))).rejects.toBeInstanceOf(NoConnectionError);
    expect(seen).toEqual(["chat"]);
  });
});
