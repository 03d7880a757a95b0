// The fake desktop shell of the page tests, the same for Vitest and for the browser tests (which
// bundle tests/e2e/fake-host.ts and install it before any page script). It records every call,
// answers commands through handlers that a test sets (`handlers[name] = (args) => result`), fires
// desktop events and delivers progress-channel messages. With `pageFetch` it carries the
// `plugin:http` operations out with that fetch, so service requests really reach the stand-in.
// `host/transport.ts` reads the shell when it loads, so tests that need the desktop setting install
// this first and then import the modules afresh.
import { base64ToBytes, bytesToBase64 } from "../host/base64";
import type { HostChannel, QeltHost } from "../host/transport";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  calls: { name: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  /** The arguments of every call of `name`, in order. */
  callsOf(name: string): Record<string, unknown>[];
  /** Delivers a desktop event to the page's listeners. */
  fire(event: string, payload?: unknown): void;
  /** Sends a message to the channel named by an argument text "__CHANNEL__:<id>". */
  send(channelArg: unknown, message: unknown): void;
  /** The page's window label ("main", "quick" or "dictate", from the page's address). */
  label: string;
  /**
   * Whether the page's window is shown. As the native host does, `paste_text` hides the small
   * windows ("quick", "dictate"), `quick_hide` and `dictate_hide` hide theirs, and the window
   * service's `show` shows the calling window again.
   */
  visible: boolean;
}

export interface FakeHostOptions {
  /**
   * Carries `plugin:http` requests out with this fetch. Request bodies are then recorded as their
   * length only, so that a recorded upload does not hold its bytes.
   */
  pageFetch?: typeof fetch;
  /** The window label, where the page's address does not tell it (Vitest). */
  label?: string;
}

const CHANNEL_PREFIX = "__CHANNEL__:";

function pageLabel(): string {
  if (typeof location === "undefined" || !location.pathname.endsWith("/quick.html")) return "main";
  return new URLSearchParams(location.search).get("mode") === "dictate" ? "dictate" : "quick";
}

/** What a call does to the calling window's visibility on the native host. */
function followVisibility(fake: FakeHost, name: string): void {
  const small = fake.label === "quick" || fake.label === "dictate";
  if (name === "paste_text" && small) fake.visible = false;
  else if (name === "quick_hide" && fake.label === "quick") fake.visible = false;
  else if (name === "dictate_hide" && fake.label === "dictate") fake.visible = false;
  else if (name === "plugin:window|show") fake.visible = true;
}

export function installFakeHost(
  handlers: Record<string, Handler> = {},
  origin = "https://app.localhost",
  options: FakeHostOptions = {},
): FakeHost {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const channels = new Map<number, HostChannel>();
  let next = 1;
  const channelOf = (arg: unknown) =>
    typeof arg === "string" && arg.startsWith(CHANNEL_PREFIX)
      ? channels.get(Number(arg.slice(CHANNEL_PREFIX.length)))
      : undefined;
  const fake: FakeHost = {
    calls: [],
    handlers: { ...handlers },
    callsOf: (name) => fake.calls.filter((c) => c.name === name).map((c) => c.args),
    fire(event, payload) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
    send(arg, message) {
      if (typeof arg !== "string" || !arg.startsWith(CHANNEL_PREFIX))
        throw new Error("not a channel: " + String(arg));
      channelOf(arg)?.onmessage?.(message);
    },
    label: options.label ?? pageLabel(),
    visible: true,
  };
  class Channel implements HostChannel {
    readonly id = next++;
    onmessage: ((m: unknown) => void) | null = null;
    constructor() {
      channels.set(this.id, this);
    }
  }
  const http = options.pageFetch ? pageHttp(options.pageFetch, channelOf) : {};
  const host: QeltHost = {
    config: { serviceOrigin: origin },
    Channel,
    async invoke(name, args = {}) {
      const record = { ...args };
      if (options.pageFetch && typeof record.body === "string" && name.startsWith("plugin:http|"))
        record.body = record.body.length;
      fake.calls.push({ name, args: record });
      followVisibility(fake, name);
      const h = fake.handlers[name] ?? http[name];
      return h ? h(args) : null;
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emit(event, payload) {
      fake.calls.push({ name: "emit:" + event, args: { payload } });
      fake.fire(event, payload);
    },
  };
  window.__qeltHost = host;
  return fake;
}

export function removeFakeHost(): void {
  delete window.__qeltHost;
}

// The platform's HTTP service done with a page fetch: a request id per request, the head, then the
// body in chunks on the channel, Base64 as on the real bridge.
function pageHttp(
  pageFetch: typeof fetch,
  channelOf: (arg: unknown) => HostChannel | undefined,
): Record<string, Handler> {
  const requests = new Map<
    number,
    { url: string; init: RequestInit; controller: AbortController; reply?: Response }
  >();
  let nextRid = 1;
  const drop = ({ rid }: Record<string, unknown>) => {
    requests.get(rid as number)?.controller.abort();
    requests.delete(rid as number);
    return null;
  };
  return {
    "plugin:http|fetch": ({ method, url, headers, body }) => {
      const rid = nextRid++;
      const controller = new AbortController();
      const init: RequestInit = {
        method: method as string,
        headers: Object.fromEntries((headers as [string, string][]) || []),
        signal: controller.signal,
      };
      if (typeof body === "string" && body) init.body = base64ToBytes(body) as Uint8Array<ArrayBuffer>;
      requests.set(rid, { url: url as string, init, controller });
      return { rid };
    },
    "plugin:http|fetch_send": async ({ rid }) => {
      const r = requests.get(rid as number)!;
      r.reply = await pageFetch(r.url, r.init);
      const headers: [string, string][] = [];
      r.reply.headers.forEach((v, k) => headers.push([k, v]));
      return { status: r.reply.status, statusText: r.reply.statusText, url: r.reply.url, headers };
    },
    "plugin:http|fetch_read_body": async ({ rid, onChunk }) => {
      const r = requests.get(rid as number)!;
      const ch = channelOf(onChunk);
      const reader = r.reply?.body?.getReader();
      while (reader) {
        const { done, value } = await reader.read();
        if (done) break;
        ch?.onmessage?.({ data: bytesToBase64(value) });
      }
      ch?.onmessage?.({ end: true });
      requests.delete(rid as number);
      return null;
    },
    "plugin:http|fetch_cancel": drop,
    "plugin:http|fetch_cancel_body": drop,
  };
}
