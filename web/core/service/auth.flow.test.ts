// The code sign-in end to end through the real service client and bridge, with only the transport and
// (in desktop mode) the shell's page interface replaced.
import { installFakeHost, removeFakeHost } from "../testing/fakeHost";

interface Sent {
  method: string;
  path: string;
  auth: string | null;
}

// The service: a code, its verification with the session cookie, and the token for that cookie.
function fakeService(sent: Sent[]) {
  return async (url: string, init: RequestInit = {}) => {
    const path = new URL(url, "https://app.localhost").pathname;
    const headers = new Headers(init.headers);
    sent.push({ method: init.method ?? "GET", path, auth: headers.get("Authorization") });
    const reply = (status: number, body: unknown, cookie?: string) => {
      const r = new Response(JSON.stringify(body), { status });
      const h = new Headers({ "Content-Type": "application/json" });
      if (cookie) h.append("Set-Cookie", cookie);
      Object.defineProperty(r, "headers", { value: h });
      return r;
    };
    if (path === "/api/auth/code") return reply(200, { ok: true, devCode: "424242" });
    if (path === "/api/auth/verify")
      return reply(200, { ok: true }, "qelt_s=cookie%2B1; Path=/; HttpOnly; Secure");
    if (path === "/api/auth/token") {
      return headers.get("Authorization") === "Bearer cookie+1" || !headers.get("Authorization")
        ? reply(200, { token: "tok-42", user: { id: "u1", name: "Анна", email: "a@b.c", guest: false } })
        : reply(401, { error: "Сессия не найдена" });
    }
    return reply(404, { error: "Не найдено" });
  };
}

async function freshModules() {
  vi.resetModules();
  const api = await import("./api");
  const auth = await import("./auth");
  return { api, auth };
}

afterEach(removeFakeHost);

describe("code sign-in through the real client", () => {
  it("in a browser: code, verify, token for the cookie, and nothing in page storage", async () => {
    const { api, auth } = await freshModules();
    const sent: Sent[] = [];
    api.configureClient({ transport: fakeService(sent) });

    const devCode = await auth.sendCode("a@b.c");
    await auth.verifyCode("a@b.c", devCode!);

    expect(sent.map((s) => `${s.method} ${s.path}`)).toEqual([
      "POST /api/auth/code",
      "POST /api/auth/verify",
      "GET /api/auth/token",
    ]);
    expect(sent[2].auth).toBe("Bearer cookie+1");
    expect(api.hasToken()).toBe(true);
    expect(api.authHeaders().Authorization).toBe("Bearer tok-42");
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it("in the desktop shell: the token goes to token_set", async () => {
    const host = installFakeHost({}, "https://app.localhost:8443");
    const { api, auth } = await freshModules();
    const sent: Sent[] = [];
    api.configureClient({ transport: fakeService(sent) });

    await auth.verifyCode("a@b.c", "424242");
    expect(sent.map((s) => s.path)).toEqual(["/api/auth/verify", "/api/auth/token"]);
    expect(host.calls).toEqual([{ name: "token_set", args: { token: "tok-42" } }]);
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it("a new browser page gets its token again from the session cookie", async () => {
    const { api, auth } = await freshModules();
    const sent: Sent[] = [];
    api.configureClient({ transport: fakeService(sent) });
    expect(await auth.restoreSession(false)).toBe("tok-42");
    expect(sent).toEqual([{ method: "GET", path: "/api/auth/token", auth: null }]);
    expect(api.hasToken()).toBe(true);
  });

  it("restoring a browser session without a cookie leaves the page signed out", async () => {
    const { api, auth } = await freshModules();
    api.configureClient({
      transport: async () => new Response(JSON.stringify({ error: "Войдите" }), { status: 401 }),
    });
    expect(await auth.restoreSession(false)).toBeNull();
    expect(api.hasToken()).toBe(false);
  });
});
