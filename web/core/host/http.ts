// HTTP through the platform: the request leaves from the native side (service hosts only), every
// header of the reply is readable (each Set-Cookie too), and the body streams to the page in pieces.
// A large or open-ended body comes as bytes from its one-time page-scheme address (the head's
// bodyUrl, readable once and by this window only); a small one over a channel, in Base64.
import { invoke, newChannel } from "./transport";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { ops } from "./ops";

export interface NativeRequest {
  method: string;
  headers: Record<string, string>;
  body: Uint8Array | null;
  signal?: AbortSignal;
  maxRedirections?: number;
}

interface SendReply {
  status: number;
  statusText?: string;
  url?: string;
  headers?: [string, string][];
  bodyUrl?: string;
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

export async function nativeFetch(url: string, req: NativeRequest): Promise<Response> {
  const { signal } = req;
  if (signal?.aborted) throw abortError();
  const { rid } = await invoke<{ rid: number }>(ops.http.fetch, {
    method: req.method,
    url,
    headers: Object.entries(req.headers),
    body: req.body ? bytesToBase64(req.body) : null,
    maxRedirections: req.maxRedirections ?? 0,
  });
  const cancel = () => void invoke(ops.http.fetchCancel, { rid }).catch(() => {});
  signal?.addEventListener("abort", cancel, { once: true });

  let head: SendReply;
  try {
    head = await new Promise<SendReply>((resolve, reject) => {
      signal?.addEventListener("abort", () => reject(abortError()), { once: true });
      invoke<SendReply>(ops.http.fetchSend, { rid }).then(resolve, reject);
    });
  } catch (e) {
    signal?.removeEventListener("abort", cancel);
    throw e;
  }

  const headers = new Headers();
  for (const pair of head.headers ?? []) {
    if (Array.isArray(pair) && typeof pair[0] === "string" && typeof pair[1] === "string")
      headers.append(pair[0], pair[1]);
  }
  const noBody = [101, 204, 205, 304].includes(head.status);
  const body = noBody
    ? null
    : typeof head.bodyUrl === "string"
      ? addressedBody(head.bodyUrl, rid, signal, cancel)
      : channelBody(rid, signal);
  const status = head.status >= 200 && head.status <= 599 ? head.status : 502;
  const reply = new Response(body, { status, statusText: head.statusText ?? "" });
  // A constructed Response drops Set-Cookie from its own headers; these headers keep every one.
  Object.defineProperty(reply, "headers", { value: headers });
  Object.defineProperty(reply, "url", { value: head.url ?? url });
  return reply;
}

// The body read from its page-scheme address when the caller first reads: the bytes as the host
// writes them, with no Base64 and no script per piece. A cut body fails the read.
function addressedBody(
  address: string,
  rid: number,
  signal: AbortSignal | undefined,
  cancelRequest: () => void,
): ReadableStream<Uint8Array> {
  let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  const open = async () => {
    // The address is the host's own page scheme, never the network.
    // eslint-disable-next-line no-restricted-globals
    const got = await fetch(address, { signal, cache: "no-store" });
    if (!got.ok || !got.body) throw new TypeError("the reply body could not be read");
    return got.body.getReader();
  };
  const failure = (e: unknown) =>
    signal?.aborted ? abortError() : e instanceof Error ? e : new TypeError(String(e));
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        reader ??= await open();
        const { done, value } = await reader.read();
        if (done) {
          signal?.removeEventListener("abort", cancelRequest);
          controller.close();
        } else {
          controller.enqueue(value);
        }
      } catch (e) {
        signal?.removeEventListener("abort", cancelRequest);
        cancelRequest();
        controller.error(failure(e));
      }
    },
    cancel() {
      signal?.removeEventListener("abort", cancelRequest);
      void reader?.cancel().catch(() => {});
      void invoke(ops.http.fetchCancelBody, { rid }).catch(() => {});
    },
  });
}

function channelBody(rid: number, signal: AbortSignal | undefined): ReadableStream<Uint8Array> {
  let started = false;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (started) return;
      started = true;
      let finished = false;
      const finish = (err?: unknown) => {
        if (finished) return;
        finished = true;
        signal?.removeEventListener("abort", onAbort);
        if (err) controller.error(err);
        else controller.close();
      };
      const onAbort = () => finish(abortError());
      signal?.addEventListener("abort", onAbort, { once: true });
      const { arg } = newChannel((msg) => {
        if (finished || !msg || typeof msg !== "object") return;
        const m = msg as { data?: unknown; end?: unknown };
        if (typeof m.data === "string" && m.data) controller.enqueue(base64ToBytes(m.data));
        if (m.end === true) finish();
      });
      invoke(ops.http.fetchReadBody, { rid, onChunk: arg }).catch((e) =>
        finish(e instanceof Error ? e : new TypeError(String(e))),
      );
    },
    cancel() {
      void invoke(ops.http.fetchCancelBody, { rid }).catch(() => {});
    },
  });
}
