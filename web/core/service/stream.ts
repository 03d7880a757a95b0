// Service streams: one JSON object per line. This module frames the bytes into objects (decoding
// UTF-8 in streaming mode, so a character split between two reads comes out whole), posts the
// streaming requests and re-attaches to an answer that the service is still writing after the page
// lost its stream. The chat messages are built from the events in state/messageReducer.ts.
import {
  ApiError,
  NoConnectionError,
  apiOrigin,
  authHeaders,
  checkSession,
  isAbort,
  parseBody,
  serviceFetch,
} from "./api";
import type { ChatMessage } from "../types";
import { isText } from "./read";

/** One object of a stream; `e` names the event, the other fields depend on it. */
export interface StreamEvent {
  e: string;
  [field: string]: unknown;
}

// ---- framing -------------------------------------------------------------------------------------

/**
 * Turns pieces of bytes into objects: complete lines only, in order; empty lines and lines that are
 * not JSON objects are skipped; text after the last line feed is dropped at the end.
 */
export class LineFramer {
  private readonly decoder = new TextDecoder("utf-8");
  private buffer = "";
  constructor(private readonly onObject: (obj: StreamEvent) => void) {}

  push(bytes: Uint8Array): void {
    this.buffer += this.decoder.decode(bytes, { stream: true });
    let start = 0;
    let nl: number;
    while ((nl = this.buffer.indexOf("\n", start)) !== -1) {
      const line = this.buffer.slice(start, nl);
      start = nl + 1;
      this.line(line);
    }
    if (start > 0) this.buffer = this.buffer.slice(start);
  }

  /** The reply ended: whatever follows the last line feed is not an event. */
  end(): void {
    this.buffer = "";
  }

  private line(line: string): void {
    // An event line starts with "{"; only other lines need the blank test.
    if (line.charCodeAt(0) !== 123 && line.trim() === "") return;
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      return;
    }
    if (value && typeof value === "object" && !Array.isArray(value)) this.onObject(value as StreamEvent);
  }
}

/** Reads a reply body to its end, handing each object on as soon as its line is complete. */
export async function readStream(
  body: ReadableStream<Uint8Array>,
  onObject: (obj: StreamEvent) => void,
  signal?: AbortSignal,
): Promise<void> {
  const framer = new LineFramer(onObject);
  const reader = body.getReader();
  const onAbort = () => void reader.cancel().catch(() => {});
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    for (;;) {
      if (signal?.aborted) throw abortError();
      const { done, value } = await reader.read();
      if (signal?.aborted) throw abortError();
      if (done) break;
      if (value) framer.push(value);
    }
    framer.end();
  } finally {
    signal?.removeEventListener("abort", onAbort);
    reader.releaseLock();
  }
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

// ---- streaming requests --------------------------------------------------------------------------

/** POSTs `body` as JSON and calls `onEvent` for every object of the reply, in order. */
export async function apiStream(
  path: string,
  body: unknown,
  onEvent: (event: StreamEvent) => void,
  signal?: AbortSignal,
): Promise<void> {
  const reply = await serviceFetch(apiOrigin + path, {
    method: "POST",
    headers: authHeaders({ "Content-Type": "application/json" }),
    body: JSON.stringify(body),
    signal,
  });
  if (reply.status < 200 || reply.status > 299) {
    const data = await parseBody(reply);
    if (reply.status === 401) checkSession(path);
    const text = typeof data.error === "string" && data.error ? data.error : "Ошибка " + reply.status;
    throw new ApiError(text, reply.status, data);
  }
  if (!reply.body) return;
  try {
    await readStream(reply.body, onEvent, signal);
  } catch (e) {
    if (isAbort(e, signal)) throw e;
    throw new NoConnectionError();
  }
}

export function streamChat(
  body: unknown,
  onEvent: (event: StreamEvent) => void,
  signal?: AbortSignal,
): Promise<void> {
  return apiStream("/api/chat", body, onEvent, signal);
}

/** "r", the time in base 36 and up to 8 random base-36 characters. */
export function newRid(now: number = Date.now()): string {
  return "r" + now.toString(36) + Math.random().toString(36).slice(2, 10);
}

/** Asks the service to stop answers, in the background; the outcome is ignored. */
export function stopOnServer({ rid, ids }: { rid?: string | null; ids?: string[] | null }): void {
  if (!rid && (!ids || ids.length === 0)) return;
  void serviceFetch(apiOrigin + "/api/chat/stop", {
    method: "POST",
    headers: authHeaders({ "Content-Type": "application/json" }),
    body: JSON.stringify({ rid: rid ?? "", ids: ids ?? [] }),
  }).catch(() => {});
}

// ---- live following ------------------------------------------------------------------------------

/** Resolves after `ms`, or at once when the signal is aborted. */
export function waitAbortable(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done, { once: true });
  });
}

export const LIVE_LIMIT_MS = 900_000;
export const LIVE_SNAPSHOT_PAUSE_MS = 3_000;

/** The pause before the next attempt after `failures` failures in a row: 1 s, 2 s, 4 s … at most 10 s. */
export function liveBackoff(failures: number): number {
  return Math.min(10_000, 1_000 * 2 ** failures);
}

function isMessage(v: unknown): v is ChatMessage {
  if (!v || typeof v !== "object") return false;
  const m = v as Record<string, unknown>;
  return isText(m.id) && isText(m.status);
}

export interface LiveDeps {
  now(): number;
  wait(ms: number, signal?: AbortSignal): Promise<void>;
}

const liveDeps: LiveDeps = { now: () => Date.now(), wait: waitAbortable };

/**
 * Follows a message the service is still writing; resolves with the final message, or null (not
 * found, signed out, aborted, or still unfinished after 15 minutes). Never throws.
 */
export async function followLive(
  messageId: string,
  onEvent: (event: StreamEvent) => void,
  signal?: AbortSignal,
  deps: LiveDeps = liveDeps,
): Promise<ChatMessage | null> {
  const started = deps.now();
  let failures = 0;
  while (!signal?.aborted && deps.now() - started < LIVE_LIMIT_MS) {
    let pause = 0;
    let result: ChatMessage | null | undefined; // undefined: keep following
    let failed = false;
    // Reading stops as soon as the outcome is known, or when the caller aborts.
    const reading = new AbortController();
    const forward = () => reading.abort();
    signal?.addEventListener("abort", forward, { once: true });
    try {
      const reply = await serviceFetch(
        apiOrigin + "/api/messages/" + encodeURIComponent(messageId) + "/live",
        {
          method: "GET",
          headers: authHeaders(),
          signal,
        },
      );
      if (reply.status === 404 || reply.status === 401) return null;
      if (!reply.ok || !reply.body) {
        failed = true;
      } else {
        await readStream(
          reply.body,
          (obj) => {
            if (result !== undefined) return;
            failures = 0;
            if (obj.e !== "end") {
              onEvent(obj);
              return;
            }
            const message = obj.message;
            if (!isMessage(message) || message.status !== "streaming") {
              result = isMessage(message) ? message : null;
              reading.abort();
              return;
            }
            onEvent({
              e: "snapshot",
              id: messageId,
              content: message.content,
              reasoning: message.reasoning,
              sources: message.sources,
            });
            pause = LIVE_SNAPSHOT_PAUSE_MS;
          },
          reading.signal,
        );
        if (result !== undefined) return result;
        if (pause === 0) failed = true;
      }
    } catch {
      if (result !== undefined) return result;
      failed = true;
    } finally {
      signal?.removeEventListener("abort", forward);
    }
    if (failed) {
      if (signal?.aborted) return null;
      pause = liveBackoff(failures);
      failures += 1;
    }
    await deps.wait(pause, signal);
  }
  return null;
}
