// The service client: every request of the pages goes through here. In the desktop shell requests
// leave through the platform's HTTP service; in a browser through the page's own fetch. This module
// holds the bearer token in memory, maps replies to results and errors, notices a lost connection
// (page event `net-state`) and checks the session after a 401. Uploads and downloads are in
// transfers.ts.
import { inDesktop } from "../host/transport";
import { sessionEnded, tokenGet, tokenStore } from "../desktop";
import { sendPageEvent } from "../events";
import { readReply, type Reader } from "./read";
import { isAbort } from "../abort";
import { apiOrigin } from "./origins";

export { isAbort };
export { absoluteUrl, apiOrigin, isServiceUrl, WEB } from "./origins";

export const NO_CONNECTION_TEXT = "Нет связи с сервером - проверьте интернет";

/** A failed reply: `message` is the text for the user, `data` the parsed body ({} when unparsable). */
export class ApiError extends Error {
  readonly status: number;
  readonly data: Record<string, unknown>;
  constructor(message: string, status: number, data: Record<string, unknown> = {}) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.data = data;
  }
}

export class NoConnectionError extends Error {
  constructor() {
    super(NO_CONNECTION_TEXT);
    this.name = "NoConnectionError";
  }
}

// ---- transport -----------------------------------------------------------------------------------

/** One reply; in the shell a Response built from the platform's reply (its headers include Set-Cookie). */
export type ServiceReply = Response;

export type RequestBody = BodyInit | null;

export interface ServiceInit extends RequestInit {
  /** How many redirects the desktop transport follows (the browser follows them itself). */
  maxRedirections?: number;
}

export type Transport = (url: string, init: ServiceInit) => Promise<ServiceReply>;

// The page's fetch; `credentials: include` so that the session cookie travels in a browser.
const pageTransport: Transport = (url, init) => {
  const { maxRedirections: _ignored, ...rest } = init;
  return fetch(url, { ...rest, credentials: "include" });
};

function headerRecord(h: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (h) new Headers(h).forEach((v, k) => (out[k] = v));
  return out;
}

const escapeFormName = (name: string) =>
  name.replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A");

/**
 * multipart/form-data bytes of a form, files included. WebKit cannot read the files of a FormData
 * through `new Response(form)` ("Unable to read form data blob"), so the parts are put together
 * here, each file read by itself.
 */
export async function formDataBytes(form: FormData): Promise<{ bytes: Uint8Array; type: string }> {
  const boundary = "----QeltFormBoundary" + Math.random().toString(36).slice(2) + Date.now().toString(36);
  const text = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    const head = `--${boundary}\r\nContent-Disposition: form-data; name="${escapeFormName(name)}"`;
    if (typeof value === "string") {
      parts.push(text.encode(`${head}\r\n\r\n${value}\r\n`));
      continue;
    }
    const type = value.type || "application/octet-stream";
    parts.push(
      text.encode(`${head}; filename="${escapeFormName(value.name)}"\r\nContent-Type: ${type}\r\n\r\n`),
    );
    parts.push(new Uint8Array(await value.arrayBuffer()));
    parts.push(text.encode("\r\n"));
  }
  parts.push(text.encode(`--${boundary}--\r\n`));
  const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    bytes.set(p, at);
    at += p.length;
  }
  return { bytes, type: "multipart/form-data; boundary=" + boundary };
}

// Bodies for the platform's HTTP service are bytes; form data is encoded here, with its boundary.
async function toBytes(
  body: RequestBody | undefined,
  headers: Record<string, string>,
): Promise<{ bytes: Uint8Array | null; headers: Record<string, string> }> {
  if (body === null || body === undefined) return { bytes: null, headers };
  if (typeof body === "string") return { bytes: new TextEncoder().encode(body), headers };
  if (body instanceof Uint8Array) return { bytes: body, headers };
  if (body instanceof FormData) {
    // The boundary is ours, so the type is too.
    const { bytes, type } = await formDataBytes(body);
    const out = Object.fromEntries(
      Object.entries(headers).filter(([k]) => k.toLowerCase() !== "content-type"),
    );
    return { bytes, headers: { ...out, "Content-Type": type } };
  }
  const encoded = new Response(body);
  const type = encoded.headers.get("content-type");
  const out = { ...headers };
  if (type && !Object.keys(out).some((k) => k.toLowerCase() === "content-type")) out["Content-Type"] = type;
  return { bytes: new Uint8Array(await encoded.arrayBuffer()), headers: out };
}

const desktopTransport: Transport = async (url, init) => {
  const { nativeFetch } = await import("../host/http");
  const { bytes, headers } = await toBytes(init.body, headerRecord(init.headers));
  return nativeFetch(url, {
    method: init.method ?? "GET",
    headers,
    body: bytes,
    signal: init.signal ?? undefined,
    maxRedirections: init.maxRedirections ?? 0,
  });
};

/** Injected parts: the transport and the clock. Tests replace them; production uses the defaults. */
const deps: { transport: Transport; now: () => number; pageFetch: Transport } = {
  transport: inDesktop ? desktopTransport : pageTransport,
  now: () => Date.now(),
  pageFetch: pageTransport,
};

/** The client's clock (tests set it through configureClient). */
export function clientNow(): number {
  return deps.now();
}

export function configureClient(
  next: Partial<{ transport: Transport; now: () => number; pageFetch: Transport }>,
): void {
  Object.assign(deps, next);
}

// ---- connection state ----------------------------------------------------------------------------

let online = true;

export function isOnline(): boolean {
  return online;
}

function setOnline(next: boolean): void {
  if (online === next) return;
  online = next;
  sendPageEvent("net-state", next);
}

/** One HTTP request; maintains the connection state and turns a network failure into NoConnectionError. */
export async function serviceFetch(url: string, init: ServiceInit = {}): Promise<ServiceReply> {
  let reply: ServiceReply;
  try {
    reply = await deps.transport(url, init);
  } catch (e) {
    if (isAbort(e, init.signal ?? undefined)) throw e;
    setOnline(false);
    throw new NoConnectionError();
  }
  if (reply.status !== 502 && reply.status !== 504) setOnline(true);
  return reply;
}

/** The page's own fetch, for addresses that are not the service's (no token, no connection state). */
export function foreignFetch(url: string, init: ServiceInit = {}): Promise<ServiceReply> {
  return deps.pageFetch(url, init);
}

// ---- token and session ---------------------------------------------------------------------------

let token: string | null = null;

export async function loadToken(): Promise<string | null> {
  token = await tokenGet();
  return token;
}

export function hasToken(): boolean {
  return token !== null;
}

/** The token slot as it is now (for the native upload and download commands). */
export function currentToken(): string | null {
  return token;
}

export async function setToken(next: string | null): Promise<void> {
  token = next;
  await tokenStore(next);
}

export function authHeaders(extra: Record<string, string> = {}): Record<string, string> {
  return token ? { Authorization: "Bearer " + token, ...extra } : { ...extra };
}

export async function sessionExpired(): Promise<void> {
  if (token === null) return;
  await setToken(null);
  await sessionEnded(true);
}

const SESSION_CHECK_GAP_MS = 15_000;
let lastCheckAt = 0;
let checking = false;

/** After a 401: asks /api/me, at most one check at a time and one start per 15 s. */
export function checkSession(path: string): void {
  if (token === null || path.startsWith("/api/auth/") || path === "/api/me" || checking) return;
  const now = deps.now();
  if (lastCheckAt !== 0 && now - lastCheckAt < SESSION_CHECK_GAP_MS) return;
  lastCheckAt = now;
  checking = true;
  void (async () => {
    try {
      const reply = await serviceFetch(apiOrigin + "/api/me", { method: "GET", headers: authHeaders() });
      const body = await parseBody(reply);
      if (reply.status === 401 || (reply.ok && body.user === null)) await sessionExpired();
    } catch {
      // a failed check changes nothing
    } finally {
      checking = false;
    }
  })();
}

/** Forgets the client's in-memory state (token, connection, session check); for tests. */
export function resetClientState(): void {
  token = null;
  online = true;
  lastCheckAt = 0;
  checking = false;
}

// ---- JSON requests -------------------------------------------------------------------------------

export type Body = Record<string, unknown>;

/** The reply body as JSON; an empty or unparsable body (or one that is not an object) is {}. */
export async function parseBody(reply: ServiceReply): Promise<Body> {
  try {
    const value: unknown = JSON.parse(await reply.text());
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Body) : {};
  } catch {
    return {};
  }
}

export const errorOf = (body: Body): string | null =>
  typeof body.error === "string" && body.error ? body.error : null;

export interface ApiOptions {
  method?: string;
  body?: unknown;
  signal?: AbortSignal;
}

/** A JSON request; resolves with the parsed reply or throws ApiError (or NoConnectionError). */
export async function api<T = Body>(path: string, { method, body, signal }: ApiOptions = {}): Promise<T> {
  const hasBody = body !== undefined;
  const reply = await serviceFetch(apiOrigin + path, {
    method: method ?? (hasBody ? "POST" : "GET"),
    headers: authHeaders(hasBody ? { "Content-Type": "application/json" } : {}),
    body: hasBody ? JSON.stringify(body) : null,
    signal,
  });
  const data = await parseBody(reply);
  if (reply.status === 401) checkSession(path);
  if (!reply.ok) throw new ApiError(errorOf(data) ?? "Ошибка " + reply.status, reply.status, data);
  return data as T;
}

/** A JSON request whose reply `read` checks (see read.ts); a reply of another shape throws ReadError. */
export async function apiRead<T>(path: string, read: Reader<T>, options: ApiOptions = {}): Promise<T> {
  return readReply(await api<unknown>(path, options), read);
}

export interface ApiRawOptions {
  method?: string;
  json?: unknown;
  type?: string;
  body?: RequestBody;
  signal?: AbortSignal;
}

/** The raw reply; no status check and no session check. */
export function apiRaw(
  path: string,
  { method, json, type, body, signal }: ApiRawOptions = {},
): Promise<ServiceReply> {
  const hasJson = json !== undefined;
  const contentType = hasJson ? "application/json" : type;
  return serviceFetch(apiOrigin + path, {
    method: method ?? (hasJson || (body !== undefined && body !== null) ? "POST" : "GET"),
    headers: authHeaders(contentType ? { "Content-Type": contentType } : {}),
    body: hasJson ? JSON.stringify(json) : (body ?? null),
    signal,
  });
}
