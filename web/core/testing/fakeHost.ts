// A fake desktop shell for page tests: records every call, answers through handlers, fires events
// and delivers progress-channel messages. `host/transport.ts` reads the shell when it loads, so tests that
// need the desktop setting install this first and then import the modules afresh.
import type { HostChannel, QeltHost } from "../host/transport";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  calls: { name: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  callsOf(name: string): Record<string, unknown>[];
  fire(event: string, payload?: unknown): void;
  /** Sends a message to the channel named by an argument text "__CHANNEL__:<id>". */
  send(channelArg: unknown, message: unknown): void;
}

export function installFakeHost(
  handlers: Record<string, Handler> = {},
  origin = "https://app.localhost",
): FakeHost {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const channels = new Map<number, HostChannel>();
  let next = 1;
  const fake: FakeHost = {
    calls: [],
    handlers: { ...handlers },
    callsOf: (name) => fake.calls.filter((c) => c.name === name).map((c) => c.args),
    fire(event, payload) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
    send(arg, message) {
      if (typeof arg !== "string" || !arg.startsWith("__CHANNEL__:"))
        throw new Error("not a channel: " + String(arg));
      channels.get(Number(arg.slice(12)))?.onmessage?.(message);
    },
  };
  class Channel implements HostChannel {
    readonly id = next++;
    onmessage: ((m: unknown) => void) | null = null;
    constructor() {
      channels.set(this.id, this);
    }
  }
  const host: QeltHost = {
    config: { serviceOrigin: origin },
    Channel,
    async invoke(name, args = {}) {
      fake.calls.push({ name, args });
      const h = fake.handlers[name];
      return h ? h(args) : null;
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emit(event, payload) {
      fake.calls.push({ name: "emit:" + event, args: { payload } });
    },
  };
  window.__qeltHost = host;
  return fake;
}

export function removeFakeHost(): void {
  delete window.__qeltHost;
}
