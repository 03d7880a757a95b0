import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  ApiError,
  NoConnectionError,
  absoluteUrl,
  api,
  apiRaw,
  authHeaders,
  configureClient,
  formDataBytes,
  hasToken,
  isOnline,
  loadToken,
  resetClientState,
  setToken,
  type Transport,
} from "./api";
import { startStandin, type TestStandin } from "../testing/standin";

function netEvents(): { list: boolean[]; stop(): void } {
  const list: boolean[] = [];
  const on = (e: Event) => list.push((e as CustomEvent<boolean>).detail);
  window.addEventListener("net-state", on);
  return { list, stop: () => window.removeEventListener("net-state", on) };
}

/** A transport that answers from a function and records what was asked. */
function scripted(answer: (url: string, init: RequestInit) => Response | Promise<Response>) {
  const sent: { url: string; init: RequestInit }[] = [];
  const transport: Transport = async (url, init) => {
    sent.push({ url, init });
    return answer(url, init);
  };
  return { sent, transport };
}

let clock = 0;
beforeEach(() => {
  resetClientState();
  clock = 100_000;
  configureClient({ now: () => clock });
});

describe("in a browser", () => {
  it("requests go to the page's own origin and the token stays out of page storage", async () => {
    const t = scripted(() => Response.json({ ok: 1 }));
    configureClient({ transport: t.transport });
    localStorage.setItem("qelt_token", "old clear text");
    await setToken("secret");
    expect(localStorage.getItem("qelt_token")).toBeNull();
    expect(await loadToken()).toBe("secret");
    expect(await api("/api/chats", { body: { a: 1 } })).toEqual({ ok: 1 });
    expect(t.sent[0].url).toBe("/api/chats");
    expect(t.sent[0].init.method).toBe("POST");
    expect(t.sent[0].init.headers).toEqual({
      Authorization: "Bearer secret",
      "Content-Type": "application/json",
    });
    expect(t.sent[0].init.body).toBe('{"a":1}');
    expect(authHeaders({ Authorization: "mine" })).toEqual({ Authorization: "mine" });
  });

  it.each([
    [400, '{"error":"Неверный код"}', "Неверный код"],
    [500, "<html>oops</html>", "Ошибка 500"],
    [504, "", "Ошибка 504"],
  ])("a %i reply with body %j is an ApiError %j", async (status, body, message) => {
    configureClient({ transport: scripted(() => new Response(body, { status })).transport });
    const err = await api("/api/x").catch((e) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ message, status });
    expect(isOnline()).toBe(true);
  });

  it("apiRaw picks the content type and method and leaves the status alone", async () => {
    const t = scripted(() => new Response("{}", { status: 401 }));
    configureClient({ transport: t.transport });
    await setToken("tok");
    const reply = await apiRaw("/api/upload", { type: "audio/webm", body: new Blob(["x"]) });
    expect(reply.status).toBe(401);
    expect(t.sent[0].init).toMatchObject({
      method: "POST",
      headers: { Authorization: "Bearer tok", "Content-Type": "audio/webm" },
    });
    await apiRaw("/api/x");
    expect(t.sent.map((s) => s.url)).toEqual(["/api/upload", "/api/x"]);
  });
});

describe("session check after 401", () => {
  function service(meReply: () => Response) {
    return scripted((url) =>
      url === "/api/me" ? meReply() : new Response('{"error":"Нет доступа"}', { status: 401 }),
    );
  }
  const ended = () => {
    const list: unknown[] = [];
    window.addEventListener("session-ended", (e) => list.push((e as CustomEvent).detail));
    return list;
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it("three 401s within a second ask /api/me once; a fourth after 16 s asks again", async () => {
    const t = service(() => Response.json({ user: { id: "u1" } }));
    configureClient({ transport: t.transport });
    await setToken("tok");
    for (const step of [0, 300, 900]) {
      clock += step;
      await expect(api("/api/chats")).rejects.toMatchObject({ status: 401, message: "Нет доступа" });
      await settle();
    }
    expect(t.sent.filter((s) => s.url === "/api/me")).toHaveLength(1);
    clock += 16_000;
    await api("/api/chats").catch(() => {});
    await settle();
    expect(t.sent.filter((s) => s.url === "/api/me")).toHaveLength(2);
    expect(hasToken()).toBe(true);
  });

  it.each(["/api/auth/verify", "/api/me"])("a 401 from %s starts no check", async (path) => {
    const t = service(() => Response.json({ user: null }));
    configureClient({ transport: t.transport });
    await setToken("tok");
    await api(path).catch(() => {});
    await settle();
    expect(t.sent.map((s) => s.url)).toEqual([path]);
  });

  it.each([
    ["a null user", () => Response.json({ user: null })],
    ["a 401", () => new Response("", { status: 401 })],
  ])("a check that gets %s ends the session", async (_name, me) => {
    const seen = ended();
    configureClient({ transport: service(me).transport });
    await setToken("tok");
    await api("/api/chats").catch(() => {});
    await settle();
    await settle();
    expect(hasToken()).toBe(false);
    expect(seen).toEqual([{ expired: true }]);
  });
});

describe("connection state against the stand-in", () => {
  let standin: TestStandin;
  afterEach(() => standin?.stop());

  it("a stopped service is NoConnectionError with net-state false once; the next success fires true once", async () => {
    standin = await startStandin();
    const port = standin.port;
    configureClient({ transport: standin.transport });
    expect(await api("/api/health")).toEqual({ ok: true });
    await standin.stop();
    const events = netEvents();
    const first = await api("/api/health").catch((e) => e);
    expect(first).toBeInstanceOf(NoConnectionError);
    expect(first.message).toBe("Нет связи с сервером - проверьте интернет");
    await expect(api("/api/chats")).rejects.toBeInstanceOf(NoConnectionError);
    expect(events.list).toEqual([false]);
    expect(isOnline()).toBe(false);

    standin = await startStandin(port);
    await api("/api/health");
    await api("/api/health");
    expect(events.list).toEqual([false, true]);
    events.stop();
  });

  it("a 504 with an empty body is «Ошибка 504» and does not mark the client offline", async () => {
    standin = await startStandin();
    configureClient({ transport: standin.transport });
    await standin.control("POST", "/__standin/script", { path: "/api/health", status: 504 });
    const events = netEvents();
    await expect(api("/api/health")).rejects.toMatchObject({ message: "Ошибка 504", status: 504 });
    expect(events.list).toEqual([]);
    expect(isOnline()).toBe(true);
    events.stop();
  });

  it("an aborted request rejects with the abort error and leaves the state alone", async () => {
    standin = await startStandin();
    configureClient({ transport: standin.transport });
    await standin.control("POST", "/__standin/script", { path: "/api/health", stall: true });
    const ac = new AbortController();
    const pending = api("/api/health", { signal: ac.signal });
    ac.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(isOnline()).toBe(true);
  });
});

it("absoluteUrl keeps http addresses and leaves service paths on the page's origin in a browser", () => {
  expect(absoluteUrl("https://cdn.example/a.png")).toBe("https://cdn.example/a.png");
  expect(absoluteUrl("/api/media/a.png")).toBe("/api/media/a.png");
  // An address with a scheme of its own is never prefixed.
  for (const own of ["blob:qelt-app://localhost/1f2e", "data:image/png;base64,AA==", "HTTPS://cdn.example/b"])
    expect(absoluteUrl(own)).toBe(own);
});

describe("form data for the platform's HTTP service", () => {
  it("encodes text fields and files with their names, types and bytes, as a multipart reader reads them", async () => {
    const form = new FormData();
    const bytes = new Uint8Array([0, 1, 2, 250, 13, 10, 45, 45]);
    form.append("file", new Blob([bytes], { type: "image/png" }), 'последний "кадр".png');
    form.append("chatId", "c1");
    form.append("empty", new Blob([]), "пусто.bin");
    const encoded = await formDataBytes(form);
    expect(encoded.type).toMatch(/^multipart\/form-data; boundary=----QeltFormBoundary\w+$/);
    const read = await new Response(encoded.bytes as Uint8Array<ArrayBuffer>, {
      headers: { "Content-Type": encoded.type },
    }).formData();
    const file = read.get("file") as File;
    expect(file.name).toBe('последний "кадр".png');
    expect(file.type).toBe("image/png");
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(bytes);
    expect(read.get("chatId")).toBe("c1");
    const empty = read.get("empty") as File;
    expect([empty.name, empty.type, empty.size]).toEqual(["пусто.bin", "application/octet-stream", 0]);
  });
});
