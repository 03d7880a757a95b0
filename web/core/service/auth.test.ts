import * as apiModule from "./api";
import * as desktop from "../desktop";
import {
  exchangeSession,
  finishOAuth,
  guest,
  isServiceWebAddress,
  logout,
  Need2FA,
  NeedCode,
  openAuthed,
  passwordAuth,
  sendCode,
  sessionCookieOf,
  STALE_LINK_TEXT,
  startOAuth,
  verifyCode,
} from "./auth";

const WEB = "https://app.localhost:8443";

// A fake transport: each request is recorded and answered by the next scripted reply for its path.
interface Scripted {
  status?: number;
  body?: unknown;
  cookies?: string[];
}
const replies = new Map<string, Scripted[]>();
const sent: { method: string; path: string; headers: Record<string, string>; body: unknown }[] = [];
let slot: string | null = null;

vi.mock("./api", () => ({
  apiOrigin: "https://app.localhost:8443",
  WEB: "https://app.localhost:8443",
  serviceFetch: vi.fn(),
  authHeaders: vi.fn(),
  api: vi.fn(),
  hasToken: vi.fn(),
  setToken: vi.fn(),
}));
vi.mock("../desktop", () => ({
  openExternal: vi.fn(async () => {}),
  sessionEnded: vi.fn(async () => {}),
}));

function reply(path: string, r: Scripted) {
  replies.set(path, [...(replies.get(path) ?? []), r]);
}

beforeEach(() => {
  replies.clear();
  sent.length = 0;
  slot = null;
  vi.mocked(apiModule.hasToken).mockImplementation(() => slot !== null);
  vi.mocked(apiModule.setToken).mockImplementation(async (t: string | null) => {
    slot = t;
  });
  vi.mocked(apiModule.authHeaders).mockImplementation((extra?: Record<string, string>) => ({
    ...(slot ? { Authorization: "Bearer " + slot } : {}),
    ...extra,
  }));
  vi.mocked(apiModule.serviceFetch).mockImplementation(async (url: string, init: RequestInit = {}) => {
    const path = url.slice(WEB.length);
    const headers = (init.headers ?? {}) as Record<string, string>;
    sent.push({
      method: init.method ?? "GET",
      path,
      headers,
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
    });
    const queue = replies.get(path) ?? [];
    const r = queue.shift() ?? { status: 404, body: { error: "нет такого пути" } };
    const h = new Headers();
    for (const c of r.cookies ?? []) h.append("Set-Cookie", c);
    const status = r.status ?? 200;
    return {
      ok: status >= 200 && status < 300,
      status,
      headers: h,
      text: async () => (typeof r.body === "string" ? r.body : JSON.stringify(r.body ?? {})),
    } as unknown as Response;
  });
  vi.mocked(apiModule.api).mockReset();
  vi.mocked(desktop.openExternal).mockClear();
  vi.mocked(desktop.sessionEnded).mockClear();
});

const ana = { id: "u1", name: "Анна", email: "ana@example.com", guest: false };

describe("sessionCookieOf", () => {
  const of = (...values: string[]) => {
    const h = new Headers();
    for (const v of values) h.append("Set-Cookie", v);
    return sessionCookieOf(h);
  };
  it.each<[string[], string | null]>([
    [["qelt_s=abc; Path=/; HttpOnly"], "abc"],
    [["other=1; Path=/", "qelt_s=a%20b%3D; Secure"], "a b="],
    [["x=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT, qelt_s=late; Path=/"], "late"],
    [["not_qelt_s=1", "x=2"], null],
    [["qelt_s=; Max-Age=0"], null],
    [["qelt_s=%E0%A4%A; Path=/"], "%E0%A4%A"],
  ])("%j gives %j", (values, cookie) => {
    expect(of(...values)).toBe(cookie);
  });

  it("reads a joined header when the list form is missing", () => {
    expect(sessionCookieOf({ get: () => "a=1, qelt_s=joined; Path=/" })).toBe("joined");
  });
});

describe("code sign-in", () => {
  it("sends the code, verifies it, then exchanges the cookie for the token", async () => {
    reply("/api/auth/code", { body: { ok: true, devCode: "123456" } });
    reply("/api/auth/verify", { body: { ok: true }, cookies: ["qelt_s=sess-1; Path=/; HttpOnly"] });
    reply("/api/auth/token", { body: { token: "tok-1", user: ana } });

    expect(await sendCode("ana@example.com")).toBe("123456");
    expect(await verifyCode("ana@example.com", "123456")).toEqual(ana);

    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual([
      "POST /api/auth/code",
      "POST /api/auth/verify",
      "GET /api/auth/token",
    ]);
    expect(sent[0].body).toEqual({ email: "ana@example.com" });
    expect(sent[0].headers["Content-Type"]).toBe("application/json");
    expect(sent[1].body).toEqual({ email: "ana@example.com", code: "123456" });
    expect(sent[2].headers).toEqual({ Authorization: "Bearer sess-1" });
    expect(apiModule.setToken).toHaveBeenCalledWith("tok-1");
  });

  it.each<[Scripted, string]>([
    [{ status: 400, body: { error: "Некорректная почта" } }, "Некорректная почта"],
    [{ status: 500, body: "<html>" }, "Не удалось отправить код"],
  ])("sendCode failure %#", async (r, text) => {
    reply("/api/auth/code", r);
    await expect(sendCode("x")).rejects.toThrow(text);
  });

  it("returns null when no code is offered in advance", async () => {
    reply("/api/auth/code", { body: { ok: true } });
    expect(await sendCode("a@b.c")).toBeNull();
  });

  it("asks for the second factor, then sends it as otp", async () => {
    reply("/api/auth/verify", { status: 401, body: { need2fa: true } });
    const first = await verifyCode("a@b.c", "111111").catch((e) => e);
    expect(first).toBeInstanceOf(Need2FA);
    expect(first.message).toBe("Введите код из приложения-аутентификатора");

    reply("/api/auth/verify", { body: {}, cookies: ["qelt_s=s2"] });
    reply("/api/auth/token", { body: { token: "t2", user: ana } });
    await verifyCode("a@b.c", "111111", "654321");
    expect(sent.at(-2)?.body).toEqual({ email: "a@b.c", code: "111111", otp: "654321" });
  });

  it.each<[Scripted, string]>([
    [{ status: 400, body: {} }, "Неверный код"],
    [{ status: 400, body: { error: "Код устарел" } }, "Код устарел"],
  ])("verifyCode failure %#", async (r, text) => {
    reply("/api/auth/verify", r);
    await expect(verifyCode("a@b.c", "1")).rejects.toThrow(text);
  });

  it.each<[Scripted, string]>([
    [{ status: 401, body: {} }, "Не удалось войти"],
    [{ status: 200, body: { user: ana } }, "Не удалось войти"],
    [{ status: 401, body: { error: "Сессия не найдена" } }, "Сессия не найдена"],
  ])("exchangeSession failure %#", async (r, text) => {
    reply("/api/auth/token", r);
    await expect(exchangeSession(null)).rejects.toThrow(text);
    expect(sent[0].headers).toEqual({});
    expect(slot).toBeNull();
  });
});

describe("password sign-in and registration", () => {
  it("signs in with mode login", async () => {
    reply("/api/auth/password", { body: {}, cookies: ["qelt_s=p1"] });
    reply("/api/auth/token", { body: { token: "tp", user: ana } });
    await passwordAuth("a@b.c", "secret-pw", "login");
    expect(sent[0].body).toEqual({ email: "a@b.c", password: "secret-pw", mode: "login" });
    expect(sent[1].headers.Authorization).toBe("Bearer p1");
  });

  it("throws NeedCode with the address the code went to, in any status", async () => {
    reply("/api/auth/password", { status: 200, body: { needCode: true, email: "new@b.c" } });
    const e = await passwordAuth("New@B.c", "longpassword", "register").catch((x) => x);
    expect(e).toBeInstanceOf(NeedCode);
    expect(e.email).toBe("new@b.c");
    expect(e.message).toBe("Отправили код на new@b.c - введите его");

    reply("/api/auth/password", { status: 400, body: { needCode: true, error: "Введите код из письма" } });
    const e2 = await passwordAuth("x@b.c", "longpassword", "register", undefined, "12").catch((x) => x);
    expect(e2).toBeInstanceOf(NeedCode);
    expect(e2.email).toBe("x@b.c");
    expect(e2.message).toBe("Введите код из письма");
    expect(sent.at(-1)?.body).toEqual({
      email: "x@b.c",
      password: "longpassword",
      mode: "register",
      code: "12",
    });
  });

  it.each<[Scripted, string]>([
    [{ status: 429, body: { status: 429 } }, "Слишком часто - подождите минуту"],
    [{ status: 401, body: { error: "Неверная почта или пароль" } }, "Неверная почта или пароль"],
    [{ status: 500, body: "" }, "Не получилось войти"],
  ])("failure %#", async (r, text) => {
    reply("/api/auth/password", r);
    await expect(passwordAuth("a@b.c", "pw", "login")).rejects.toThrow(text);
  });

  it("asks for the second factor", async () => {
    reply("/api/auth/password", { status: 401, body: { need2fa: true } });
    await expect(passwordAuth("a@b.c", "pw", "login")).rejects.toBeInstanceOf(Need2FA);
  });
});

describe("outside-provider sign-in", () => {
  const T0 = 1_800_000_000_000;

  async function started(provider: "yandex" | "vk" = "yandex") {
    await startOAuth(provider, T0);
    const url = new URL(vi.mocked(desktop.openExternal).mock.calls.at(-1)![0] as string);
    return url.searchParams.get("app_state")!;
  }

  it("stores a fresh 48-hex-character state and opens the provider's start page", async () => {
    const state = await started("vk");
    expect(state).toMatch(/^[0-9a-f]{48}$/);
    expect(vi.mocked(desktop.openExternal).mock.calls[0][0]).toBe(
      `${WEB}/api/auth/oauth/vk/start?app=desktop&app_state=${state}`,
    );
    expect(JSON.parse(localStorage.getItem("qelt_oauth_state")!)).toEqual({ state, p: "vk", at: T0 });
    expect(await started("vk")).not.toBe(state);
  });

  it.each([
    [
      "another state",
      (s: string) => `qelt://auth?state=${s.replace(/^./, (c) => (c === "a" ? "b" : "a"))}&code=c`,
      1000,
    ],
    ["no state", () => "qelt://auth?code=c", 1000],
    ["16 minutes late", (s: string) => `qelt://auth?state=${s}&code=c`, 16 * 60 * 1000],
  ])("a link with %s fails and keeps the pending record", async (_name, link, after) => {
    const state = await started();
    const before = localStorage.getItem("qelt_oauth_state");
    await expect(finishOAuth(link(state), T0 + after)).rejects.toThrow(STALE_LINK_TEXT);
    expect(localStorage.getItem("qelt_oauth_state")).toBe(before);
    expect(sent).toHaveLength(0);
  });

  it("fails without a pending record, and on an unreadable one", async () => {
    await expect(finishOAuth("qelt://auth?state=abc&code=c", T0)).rejects.toThrow(STALE_LINK_TEXT);
    localStorage.setItem("qelt_oauth_state", "{not json");
    await expect(finishOAuth("qelt://auth?state=abc&code=c", T0)).rejects.toThrow(STALE_LINK_TEXT);
  });

  it("rejects an address that is no URL", async () => {
    await expect(finishOAuth("not a url", T0)).rejects.toThrow("Неверная ссылка входа");
  });

  it.each([
    ["cancel", "Вход отменён"],
    ["blocked", "Аккаунт заблокирован"],
    ["denied", "Не получилось войти - попробуйте ещё раз или войдите по коду"],
  ])("error=%s removes the pending record and fails with %j", async (error, text) => {
    const state = await started();
    await expect(finishOAuth(`qelt://auth?state=${state}&error=${error}`, T0 + 1000)).rejects.toThrow(text);
    expect(localStorage.getItem("qelt_oauth_state")).toBeNull();
  });

  it("fails when the link carries no code", async () => {
    const state = await started();
    await expect(finishOAuth(`qelt://auth?state=${state}`, T0)).rejects.toThrow("Сервер не вернул код входа");
  });

  it("exchanges the code and stores a returned token", async () => {
    const state = await started();
    reply("/api/auth/app/exchange", { body: { token: "tok-o", user: ana } });
    expect(await finishOAuth(`qelt://auth?state=${state}&code=oc`, T0 + 14 * 60 * 1000)).toEqual(ana);
    expect(sent[0].body).toEqual({ code: "oc", state });
    expect(slot).toBe("tok-o");
    expect(sent).toHaveLength(1);
  });

  it("falls back to the session cookie when the exchange returns no token", async () => {
    const state = await started();
    reply("/api/auth/app/exchange", { body: {}, cookies: ["qelt_s=oc-sess"] });
    reply("/api/auth/token", { body: { token: "tok-c", user: ana } });
    await finishOAuth(`qelt://auth?state=${state}&code=oc`, T0);
    expect(sent[1].headers.Authorization).toBe("Bearer oc-sess");
    expect(slot).toBe("tok-c");
  });

  it("reports a refused exchange", async () => {
    const state = await started();
    reply("/api/auth/app/exchange", { status: 400, body: {} });
    await expect(finishOAuth(`qelt://auth?state=${state}&code=oc`, T0)).rejects.toThrow(
      "Не получилось войти - попробуйте ещё раз",
    );
  });
});

describe("guest, sign-out and signed-in pages", () => {
  it("signs in as a guest whatever the checkout status and shows its warning", async () => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener("toast", onToast);
    reply("/api/billing/checkout", {
      status: 402,
      body: { warning: "Гостевой режим: 10 сообщений" },
      cookies: ["qelt_s=g"],
    });
    reply("/api/auth/token", { body: { token: "tok-g", user: { ...ana, guest: true } } });
    expect((await guest()).guest).toBe(true);
    window.removeEventListener("toast", onToast);
    expect(sent[0].body).toEqual({});
    expect(toasts).toEqual(["Гостевой режим: 10 сообщений"]);
    expect(slot).toBe("tok-g");
  });

  it("signs out even when the service cannot be reached", async () => {
    slot = "tok";
    vi.mocked(apiModule.serviceFetch).mockRejectedValueOnce(
      new Error("Нет связи с сервером - проверьте интернет"),
    );
    await expect(logout()).resolves.toBeUndefined();
    expect(slot).toBeNull();
    expect(desktop.sessionEnded).toHaveBeenCalledWith(false);
  });

  it("sends the logout with the bearer header and an empty object", async () => {
    slot = "tok";
    reply("/api/auth/logout", { body: { ok: true } });
    await logout();
    expect(sent[0]).toMatchObject({ method: "POST", path: "/api/auth/logout", body: {} });
    expect(sent[0].headers.Authorization).toBe("Bearer tok");
  });

  it("opens the plain address while signed out, without asking for a hand-off", async () => {
    await openAuthed("/billing");
    expect(apiModule.api).not.toHaveBeenCalled();
    expect(desktop.openExternal).toHaveBeenCalledWith(`${WEB}/billing`);
  });

  it.each<[string, unknown, string]>([
    [
      "a hand-off on the service's origin",
      { url: `${WEB}/h/once?next=%2Fbilling` },
      `${WEB}/h/once?next=%2Fbilling`,
    ],
    ["a hand-off on another host", { url: "https://evil.example/h" }, `${WEB}/billing`],
    ["a plain-http hand-off", { url: "http://app.localhost:8443/h" }, `${WEB}/billing`],
    ["no hand-off address", {}, `${WEB}/billing`],
  ])("opens %s as expected", async (_name, handoff, opened) => {
    slot = "tok";
    vi.mocked(apiModule.api).mockResolvedValueOnce(handoff);
    await openAuthed("/billing");
    expect(apiModule.api).toHaveBeenCalledWith("/api/auth/handoff", { body: { next: "/billing" } });
    expect(desktop.openExternal).toHaveBeenCalledWith(opened);
  });

  it("keeps the plain address when the hand-off fails", async () => {
    slot = "tok";
    vi.mocked(apiModule.api).mockRejectedValueOnce(new Error("Ошибка 500"));
    await openAuthed("/billing");
    expect(desktop.openExternal).toHaveBeenCalledWith(`${WEB}/billing`);
  });

  it.each<[unknown, boolean]>([
    [`${WEB}/x`, true],
    ["https://app.localhost:8443.evil.example/x", false],
    ["https://app.localhost/x", false],
    ["javascript:alert(1)", false],
    [42, false],
  ])("isServiceWebAddress(%j) is %s", (address, ok) => {
    expect(isServiceWebAddress(address)).toBe(ok);
  });
});
