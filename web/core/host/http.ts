// HTTP through the platform: the request leaves from the native side (service hosts only), every
// header of the reply is readable (each Set-Cookie too), and the body streams to the page in pieces.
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
  let started = false;
  const body = noBody
    ? null
    : new ReadableStream<Uint8Array>({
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
  const status = head.status >= 200 && head.status <= 599 ? head.status : 502;
  const reply = new Response(body, { status, statusText: head.statusText ?? "" });
  // A constructed Response drops Set-Cookie from its own headers; these headers keep every one.
  Object.defineProperty(reply, "headers", { value: headers });
  Object.defineProperty(reply, "url", { value: head.url ?? url });
  return reply;
}
