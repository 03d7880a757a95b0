// A stand-in for the desktop shell's page interface, installed with addInitScript before any page
// script runs. It records every call in `__fakeHost.calls`, answers commands through handlers that
// a test sets (`__fakeHost.handlers[name] = (args) => result`), fires desktop events with
// `__fakeHost.fire(event, payload)`, and carries the `plugin:http` operations out with the page's
// own fetch, so service requests really reach the stand-in.
(() => {
  const pageFetch = window.fetch.bind(window);
  const calls = [];
  const listeners = new Map(); // event -> Set(handler)
  const channels = new Map(); // id -> channel
  const requests = new Map(); // rid -> {url, init, reply, controller}
  let nextChannel = 1;
  let nextRid = 1;

  const b64 = (bytes) => {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const unb64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const channelOf = (arg) =>
    typeof arg === "string" && arg.startsWith("__CHANNEL__:")
      ? channels.get(Number(arg.slice(12)))
      : undefined;

  class Channel {
    constructor() {
      this.id = nextChannel++;
      this.onmessage = null;
      channels.set(this.id, this);
    }
  }

  const http = {
    "plugin:http|fetch": ({ method, url, headers, body }) => {
      const rid = nextRid++;
      const controller = new AbortController();
      const init = { method, headers: Object.fromEntries(headers || []), signal: controller.signal };
      if (body) init.body = unb64(body);
      requests.set(rid, { url, init, controller });
      return { rid };
    },
    "plugin:http|fetch_send": async ({ rid }) => {
      const r = requests.get(rid);
      r.reply = await pageFetch(r.url, r.init);
      const headers = [];
      r.reply.headers.forEach((v, k) => headers.push([k, v]));
      return { status: r.reply.status, statusText: r.reply.statusText, url: r.reply.url, headers };
    },
    "plugin:http|fetch_read_body": async ({ rid, onChunk }) => {
      const r = requests.get(rid);
      const ch = channelOf(onChunk);
      const reader = r.reply.body?.getReader();
      while (reader) {
        const { done, value } = await reader.read();
        if (done) break;
        ch?.onmessage?.({ data: b64(value) });
      }
      ch?.onmessage?.({ end: true });
      requests.delete(rid);
      return null;
    },
    "plugin:http|fetch_cancel": ({ rid }) => {
      requests.get(rid)?.controller.abort();
      requests.delete(rid);
      return null;
    },
    "plugin:http|fetch_cancel_body": ({ rid }) => {
      requests.get(rid)?.controller.abort();
      requests.delete(rid);
      return null;
    },
  };

  const fake = {
    calls,
    handlers: {},
    /** Calls whose name is `name` (or all calls without a name), as recorded. */
    callsOf: (name) => calls.filter((c) => c.name === name),
    fire(event, payload) {
      for (const h of listeners.get(event) || []) h(payload);
    },
    /** Sends a message on a progress channel named by its argument text. */
    progress(arg, message) {
      channelOf(arg)?.onmessage?.(message);
    },
  };

  window.__fakeHost = fake;
  window.__qeltHost = {
    config: { serviceOrigin: location.origin },
    Channel,
    async invoke(name, args = {}) {
      const record = JSON.parse(JSON.stringify(args));
      // Request bodies are kept as their length only: a recorded upload must not hold its bytes.
      if (typeof record.body === "string" && name.startsWith("plugin:http|"))
        record.body = record.body.length;
      calls.push({ name, args: record });
      const handler = fake.handlers[name] || http[name];
      if (!handler) return null;
      return handler(args);
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    async emit(event, payload) {
      calls.push({ name: "emit:" + event, args: payload });
      fake.fire(event, payload);
    },
  };
})();
