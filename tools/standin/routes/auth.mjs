// Sign-in: one-time code by e-mail, password with registration and a second factor, the session
// cookie `qelt_s` and its exchange for a bearer token, the outside-provider exchange, guest
// accounts, sign-out and the hand-off into the web site. Deterministic for tests: the code for an
// address is returned as `devCode`; addresses that begin with "2fa" ask for the second factor "000000".
import { createHash } from "node:crypto";
import { HttpError, cookies, json, readJson } from "../lib/http.mjs";
import {
  bearerUser,
  createUser,
  newCookie,
  newToken,
  nextId,
  publicUser,
  secret,
  userByEmail,
} from "../lib/store.mjs";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const OTP = "000000";

// The stand-in sends no e-mail: the code goes to its terminal, where the person running
// `make run` reads it.
function printCode(email) {
  console.log(`standin: код входа для ${email}: ${codeFor(email)}`);
}

export function codeFor(email) {
  const n =
    parseInt(createHash("sha256").update(email.toLowerCase()).digest("hex").slice(0, 8), 16) % 1_000_000;
  return String(n).padStart(6, "0");
}

function checkEmail(body) {
  const email = typeof body.email === "string" ? body.email.trim() : "";
  if (!EMAIL.test(email)) throw new HttpError(400, "Введите корректную почту");
  return email;
}

function sessionCookie(ctx, userId) {
  const value = newCookie(ctx.store, userId);
  const secure = ctx.app.secure ? "; Secure" : "";
  return `qelt_s=${encodeURIComponent(value)}; Path=/; HttpOnly; SameSite=Lax; Max-Age=2592000${secure}`;
}

function signedIn(ctx, user, extra = {}) {
  json(
    ctx.res,
    200,
    { ok: true, user: publicUser(user), ...extra },
    { "Set-Cookie": sessionCookie(ctx, user.id) },
  );
}

/** The second factor: null when fine, else the reply that asks for it. */
function needs2fa(user, otp) {
  if (!user.twofa) return null;
  if (otp === undefined || otp === null || otp === "") {
    return { status: 401, body: { need2fa: true, error: "Введите код из приложения-аутентификатора" } };
  }
  if (String(otp).trim() !== OTP)
    return { status: 401, body: { need2fa: true, error: "Неверный код из приложения" } };
  return null;
}

export const routes = [
  {
    method: "POST",
    path: "/api/auth/code",
    async handler(ctx) {
      const email = checkEmail(await readJson(ctx.req));
      printCode(email);
      json(ctx.res, 200, { ok: true, devCode: codeFor(email) });
    },
  },
  {
    method: "POST",
    path: "/api/auth/verify",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const email = checkEmail(body);
      if (String(body.code ?? "").trim() !== codeFor(email)) throw new HttpError(400, "Неверный код");
      const user = userByEmail(ctx.store, email) ?? createUser(ctx.store, { email });
      const second = needs2fa(user, body.otp);
      if (second) return json(ctx.res, second.status, second.body);
      signedIn(ctx, user);
    },
  },
  {
    method: "POST",
    path: "/api/auth/password",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const email = checkEmail(body);
      const password = typeof body.password === "string" ? body.password : "";
      const existing = userByEmail(ctx.store, email);
      if (body.mode === "register") {
        if (password.length < 8) throw new HttpError(400, "Пароль должен быть не короче 8 символов");
        if (existing) throw new HttpError(409, "Эта почта уже зарегистрирована - войдите");
        if (!body.code) {
          printCode(email);
          return json(ctx.res, 200, { needCode: true, email, devCode: codeFor(email) });
        }
        if (String(body.code).trim() !== codeFor(email)) throw new HttpError(400, "Неверный код");
        return signedIn(ctx, createUser(ctx.store, { email, password }));
      }
      if (!existing || existing.password !== password) throw new HttpError(401, "Неверная почта или пароль");
      const second = needs2fa(existing, body.otp);
      if (second) return json(ctx.res, second.status, second.body);
      signedIn(ctx, existing);
    },
  },
  {
    // The session cookie (sent as the bearer, or by the browser itself) becomes a bearer token.
    method: "GET",
    path: "/api/auth/token",
    handler(ctx) {
      const h = /^Bearer\s+(.+)$/i.exec(ctx.req.headers.authorization || "");
      const value = h ? h[1].trim() : cookies(ctx.req).qelt_s;
      const userId = value ? ctx.store.cookies.get(value) : undefined;
      const user = userId ? ctx.store.users.get(userId) : undefined;
      if (!user) throw new HttpError(401, "Сессия не найдена - войдите снова");
      json(ctx.res, 200, { token: newToken(ctx.store, user.id), user: publicUser(user) });
    },
  },
  {
    // Outside providers: the start page stands in for the provider and hands back a deep link.
    method: "GET",
    path: "/api/auth/oauth/:provider/start",
    handler(ctx) {
      const provider = ctx.params.provider;
      if (provider !== "yandex" && provider !== "vk") throw new HttpError(404, "Неизвестный способ входа");
      const state = ctx.query.get("app_state") || "";
      const user =
        userByEmail(ctx.store, `${provider}@oauth.localhost`) ??
        createUser(ctx.store, {
          email: `${provider}@oauth.localhost`,
          name: provider === "vk" ? "VK" : "Яндекс",
        });
      const code = secret();
      ctx.store.oauthCodes.set(code, { userId: user.id, state });
      const link = `qelt://auth?code=${encodeURIComponent(code)}&state=${encodeURIComponent(state)}`;
      const html = `<!doctype html><html lang="ru"><meta charset="utf-8"><title>Вход</title><a id="open" href="${link}">Открыть Квелт</a></html>`;
      ctx.res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      ctx.res.end(html);
    },
  },
  {
    method: "POST",
    path: "/api/auth/app/exchange",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const entry = typeof body.code === "string" ? ctx.store.oauthCodes.get(body.code) : undefined;
      if (!entry || entry.state !== body.state)
        throw new HttpError(400, "Ссылка входа недействительна - войдите ещё раз");
      ctx.store.oauthCodes.delete(body.code);
      const user = ctx.store.users.get(entry.userId);
      json(ctx.res, 200, { token: newToken(ctx.store, user.id), user: publicUser(user) });
    },
  },
  {
    method: "POST",
    path: "/api/billing/checkout",
    handler(ctx) {
      const user = createUser(ctx.store, { guest: true, name: "Гость" });
      signedIn(ctx, user);
    },
  },
  {
    method: "POST",
    path: "/api/auth/logout",
    handler(ctx) {
      const h = /^Bearer\s+(.+)$/i.exec(ctx.req.headers.authorization || "");
      if (h) ctx.store.tokens.delete(h[1].trim());
      const c = cookies(ctx.req).qelt_s;
      if (c) ctx.store.cookies.delete(c);
      json(ctx.res, 200, { ok: true }, { "Set-Cookie": "qelt_s=; Path=/; Max-Age=0" });
    },
  },
  {
    method: "POST",
    path: "/api/auth/handoff",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const next =
        typeof body.next === "string" && body.next.startsWith("/") && !body.next.startsWith("//")
          ? body.next
          : "/";
      const id = nextId(ctx.store, "h") + secret();
      ctx.store.handoffs.set(id, { userId: user.id, next });
      const host = ctx.req.headers.host;
      json(ctx.res, 200, { url: `${ctx.app.secure ? "https" : "http"}://${host}/api/auth/handoff/${id}` });
    },
  },
  {
    // One use: sets the browser's session cookie and goes on to the page asked for.
    method: "GET",
    path: "/api/auth/handoff/:id",
    handler(ctx) {
      const entry = ctx.store.handoffs.get(ctx.params.id);
      if (!entry) throw new HttpError(404, "Ссылка устарела");
      ctx.store.handoffs.delete(ctx.params.id);
      ctx.res.writeHead(302, { Location: entry.next, "Set-Cookie": sessionCookie(ctx, entry.userId) });
      ctx.res.end();
    },
  },
  {
    method: "GET",
    path: "/api/me",
    handler(ctx) {
      const user = bearerUser(ctx.store, ctx.req);
      if (user === null) throw new HttpError(401, "Войдите снова");
      json(ctx.res, 200, { user: publicUser(user ?? null) });
    },
  },
];
