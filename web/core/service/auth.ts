// Sign-in and sign-out: the e-mail code, password with registration and a second factor, the outside
// providers completed by a deep link into the program, the guest account, and pages of the service's web
// site opened in the system browser already signed in.
import {
  apiOrigin,
  authHeaders,
  api,
  currentToken,
  hasToken,
  loadToken,
  serviceFetch,
  setToken,
  WEB,
} from "./api";
import { inDesktop } from "../host/transport";
import { openExternal, sessionEnded } from "../desktop";
import { showToast } from "../events";
import { OAUTH_STATE_KEY } from "../storageKeys";
import type { UserInfo } from "../types";
import { record, text } from "./read";

export const SESSION_COOKIE = "qelt_s";
export const OAUTH_MAX_AGE_MS = 15 * 60 * 1000;
export type OAuthProvider = "yandex" | "vk";

export const STALE_LINK_TEXT =
  "Ссылка входа устарела или открыта не из этого окна - нажмите «Войти через…» ещё раз";

// The account has a second factor: repeat the request with `otp`.
export class Need2FA extends Error {
  constructor(message = "Введите код из приложения-аутентификатора") {
    super(message);
    this.name = "Need2FA";
  }
}

// A registration waits for the code sent by e-mail to `email`.
export class NeedCode extends Error {
  readonly email: string;
  constructor(email: string, message?: string) {
    super(message || `Отправили код на ${email} - введите его`);
    this.name = "NeedCode";
    this.email = email;
  }
}

interface HeadersLike {
  get(name: string): string | null;
  getSetCookie?: () => string[];
}

// The session cookie from the reply's Set-Cookie headers: the first "qelt_s=" at the start of a value or
// after a comma (several cookies joined into one value), up to the next ";", URL-decoded. In a browser
// the headers are hidden and the cookie travels with the browser's own cookie handling.
export function sessionCookieOf(headers: HeadersLike | null | undefined): string | null {
  if (!headers) return null;
  let values: string[] = [];
  try {
    values = typeof headers.getSetCookie === "function" ? headers.getSetCookie() : [];
    if (!values.length) {
      const joined = headers.get("set-cookie");
      if (joined) values = [joined];
    }
  } catch {
    return null;
  }
  const pattern = new RegExp(`(?:^|,)\\s*${SESSION_COOKIE}=([^;]*)`);
  for (const value of values) {
    const m = pattern.exec(value);
    if (!m) continue;
    let cookie = m[1].trim();
    try {
      cookie = decodeURIComponent(cookie);
    } catch {
      // A value that is not valid percent-encoding is used as it is.
    }
    return cookie || null;
  }
  return null;
}

type Body = Record<string, unknown>;

interface AuthReply {
  ok: boolean;
  body: Body;
  cookie: string | null;
}

async function parseBody(reply: Response): Promise<Body> {
  try {
    const parsed: unknown = JSON.parse(await reply.text());
    return parsed && typeof parsed === "object" ? (parsed as Body) : {};
  } catch {
    return {};
  }
}

async function post(path: string, payload: Body): Promise<AuthReply> {
  const reply = await serviceFetch(apiOrigin + path, {
    method: "POST",
    headers: authHeaders({ "Content-Type": "application/json" }),
    body: JSON.stringify(payload),
  });
  return { ok: reply.ok, body: await parseBody(reply), cookie: sessionCookieOf(reply.headers) };
}

// GET /api/auth/token with the session cookie's value as the bearer: the service answers with the token of
// the session that the sign-in reply started.
export async function exchangeSession(cookie: string | null): Promise<UserInfo> {
  const headers: Record<string, string> = cookie ? { Authorization: "Bearer " + cookie } : {};
  const reply = await serviceFetch(apiOrigin + "/api/auth/token", { method: "GET", headers });
  const body = await parseBody(reply);
  const token = text(body.token);
  if (!reply.ok || !token) throw new Error(text(body.error) || "Не удалось войти");
  await setToken(token);
  return body.user as UserInfo;
}

// The token of a starting page. In a browser it is kept only in the page's memory, so a new page asks
// for it again with the session cookie that the browser holds.
export async function restoreSession(desktop: boolean = inDesktop): Promise<string | null> {
  const token = await loadToken();
  if (token || desktop) return token;
  try {
    await exchangeSession(null);
  } catch {
    return null;
  }
  return currentToken();
}

export async function sendCode(email: string): Promise<string | null> {
  const r = await post("/api/auth/code", { email });
  if (!r.ok) throw new Error(text(r.body.error) || "Не удалось отправить код");
  const devCode = r.body.devCode;
  return typeof devCode === "string" && devCode ? devCode : null;
}

export async function verifyCode(email: string, code: string, otp?: string): Promise<UserInfo> {
  const r = await post("/api/auth/verify", otp ? { email, code, otp } : { email, code });
  if (!r.ok) {
    const error = text(r.body.error);
    if (r.body.need2fa) throw new Need2FA(error || undefined);
    throw new Error(error || "Неверный код");
  }
  return exchangeSession(r.cookie);
}

export async function passwordAuth(
  email: string,
  password: string,
  mode: "login" | "register",
  otp?: string,
  code?: string,
): Promise<UserInfo> {
  const payload: Body = { email, password, mode };
  if (otp) payload.otp = otp;
  if (code) payload.code = code;
  const r = await post("/api/auth/password", payload);
  const error = text(r.body.error);
  if (r.body.needCode) throw new NeedCode(text(r.body.email) || email, error || undefined);
  if (!r.ok) {
    if (r.body.need2fa) throw new Need2FA(error || undefined);
    if (error) throw new Error(error);
    throw new Error(r.body.status === 429 ? "Слишком часто - подождите минуту" : "Не получилось войти");
  }
  return exchangeSession(r.cookie);
}

export interface PendingOAuth {
  state: string;
  p: OAuthProvider;
  at: number;
}

export function readPendingOAuth(): PendingOAuth | null {
  try {
    const raw = localStorage.getItem(OAUTH_STATE_KEY);
    const rec: unknown = raw ? JSON.parse(raw) : null;
    if (!rec || typeof rec !== "object") return null;
    const { state, p, at } = rec as Record<string, unknown>;
    if (typeof state !== "string" || typeof at !== "number") return null;
    return { state, p: p as OAuthProvider, at };
  } catch {
    return null;
  }
}

function randomState(): string {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export async function startOAuth(provider: OAuthProvider, now = Date.now()): Promise<void> {
  const state = randomState();
  const pending: PendingOAuth = { state, p: provider, at: now };
  localStorage.setItem(OAUTH_STATE_KEY, JSON.stringify(pending));
  await openExternal(`${WEB}/api/auth/oauth/${provider}/start?app=desktop&app_state=${state}`);
}

// Completes an outside-provider sign-in from the deep link the service's pages opened. A link that does
// not belong to the pending sign-in of this window leaves that sign-in pending.
export async function finishOAuth(link: string, now = Date.now()): Promise<UserInfo> {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    throw new Error("Неверная ссылка входа");
  }
  const pending = readPendingOAuth();
  const state = url.searchParams.get("state") ?? "";
  if (!pending || !state || pending.state !== state || now - pending.at > OAUTH_MAX_AGE_MS) {
    throw new Error(STALE_LINK_TEXT);
  }
  localStorage.removeItem(OAUTH_STATE_KEY);
  const error = url.searchParams.get("error");
  if (error !== null) {
    if (error === "cancel") throw new Error("Вход отменён");
    if (error === "blocked") throw new Error("Аккаунт заблокирован");
    throw new Error("Не получилось войти - попробуйте ещё раз или войдите по коду");
  }
  const code = url.searchParams.get("code");
  if (!code) throw new Error("Сервер не вернул код входа");
  const r = await post("/api/auth/app/exchange", { code, state });
  if (!r.ok) throw new Error(text(r.body.error) || "Не получилось войти - попробуйте ещё раз");
  const token = text(r.body.token);
  if (token) {
    await setToken(token);
    return r.body.user as UserInfo;
  }
  return exchangeSession(r.cookie);
}

export async function guest(): Promise<UserInfo> {
  const r = await post("/api/billing/checkout", {});
  const user = await exchangeSession(r.cookie);
  const warning = text(r.body.warning);
  if (warning) showToast(warning);
  return user;
}

// Never fails: the service is told when it can be reached, the session ends on this computer regardless.
export async function logout(): Promise<void> {
  try {
    await serviceFetch(apiOrigin + "/api/auth/logout", {
      method: "POST",
      headers: authHeaders({ "Content-Type": "application/json" }),
      body: "{}",
    });
  } catch {
    // Signed out locally all the same.
  }
  await setToken(null).catch(() => {});
  await sessionEnded(false);
}

// Whether a hand-off address may be opened: only https on the service's own web origin, so that a
// reply can never send the signed-in user's browser elsewhere.
export function isServiceWebAddress(address: unknown): address is string {
  if (typeof address !== "string" || !address) return false;
  try {
    const url = new URL(address);
    return url.protocol === "https:" && url.origin === new URL(WEB).origin;
  } catch {
    return false;
  }
}

// Opens a page of the service's web site in the system browser, signed in through a one-time hand-off
// address when a session exists.
export async function openAuthed(path: string): Promise<void> {
  let address = WEB + path;
  if (hasToken()) {
    try {
      const url = record(await api("/api/auth/handoff", { body: { next: path } })).url;
      if (isServiceWebAddress(url)) address = url;
    } catch {
      // Without a hand-off the page opens signed out.
    }
  }
  await openExternal(address);
}
