// The stand-in's in-memory data: users, sessions, chats, messages and uploaded files. Ids are
// counters, so a run that makes the same requests gets the same ids and answers.
import { randomBytes } from "node:crypto";

export function createStore() {
  const store = {
    seq: 0,
    users: new Map(), // id -> {id, name, email, guest, password, twofa}
    byEmail: new Map(), // email -> user id
    tokens: new Map(), // bearer token -> user id
    cookies: new Map(), // qelt_s value -> user id
    oauthCodes: new Map(), // one-time code -> {userId, state}
    handoffs: new Map(), // one-time hand-off id -> {userId, next}
    chats: new Map(), // id -> {id, title, kind, model_id, pinned, private, updated_at, userId, messages: []}
    messages: new Map(), // id -> ChatMessage (shared with the chat's list)
    runs: new Map(), // request id -> set of running generations (lib/generation.mjs)
    memory: [], // facts offered to remember: {id, userId, fact, saved}
    gens: new Map(), // message id -> running generation
    files: new Map(), // media path -> {type, data}
    /** Milliseconds between two pieces of a generated answer. */
    pieceDelayMs: 15,
    /** The time source; tests of the stand-in may replace it. */
    now: () => Date.now(),
  };
  return store;
}

export function nextId(store, prefix) {
  store.seq += 1;
  return prefix + store.seq;
}

export function secret() {
  return randomBytes(24).toString("base64url");
}

export function publicUser(user) {
  return user ? { id: user.id, name: user.name, email: user.email, guest: !!user.guest } : null;
}

export function userByEmail(store, email) {
  const id = store.byEmail.get(email.toLowerCase());
  return id ? store.users.get(id) : undefined;
}

export function createUser(store, { email = "", name, guest = false, password = null }) {
  const id = nextId(store, "u");
  const user = {
    id,
    email,
    name: name || (email ? email.split("@")[0] : "Гость"),
    guest,
    password,
    // Addresses that begin with "2fa" have a second factor; its code is "000000".
    twofa: /^2fa/i.test(email),
  };
  store.users.set(id, user);
  if (email) store.byEmail.set(email.toLowerCase(), id);
  return user;
}

/** Starts a browser session for a user: returns the qelt_s cookie value. */
export function newCookie(store, userId) {
  const value = secret();
  store.cookies.set(value, userId);
  return value;
}

export function newToken(store, userId) {
  const value = "t_" + secret();
  store.tokens.set(value, userId);
  return value;
}

/** The user named by the request's bearer header: undefined without a header, null for a bad token. */
export function bearerUser(store, req) {
  const h = req.headers.authorization || "";
  const m = /^Bearer\s+(.+)$/i.exec(h);
  if (!m) return undefined;
  const id = store.tokens.get(m[1].trim());
  return id ? (store.users.get(id) ?? null) : null;
}

export function chatSummary(chat) {
  return {
    id: chat.id,
    title: chat.title,
    kind: chat.kind,
    model_id: chat.model_id,
    pinned: chat.pinned,
    updated_at: chat.updated_at,
    private: chat.private,
  };
}
