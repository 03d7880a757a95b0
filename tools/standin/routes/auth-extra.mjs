// Sign-in rules that sit in front of routes/auth.mjs (registered before it, so these routes answer
// first and hand the request on):
// - the e-mail code is returned as `devCode` only in development mode (`--test`, or QELT_STANDIN_DEV=1);
//   otherwise the reply goes without it, as a real service's would (the stand-in's own terminal
//   shows it, routes/auth.mjs, since it sends no e-mail);
// - password sign-in refuses an address after 5 failed attempts within a minute with 429 {status: 429}
//   until the minute has passed.
import { json, readJson } from "../lib/http.mjs";
import { routes as authRoutes } from "./auth.mjs";

export const LOGIN_ATTEMPTS = 5;
export const LOGIN_WINDOW_MS = 60_000;

function baseHandler(method, path) {
  const route = authRoutes.find((r) => r.method === method && r.path === path);
  if (!route) throw new Error(`routes/auth.mjs has no ${method} ${path}`);
  return route.handler;
}

const devMode = (ctx) => ctx.app.test || process.env.QELT_STANDIN_DEV === "1";

// Runs a handler of routes/auth.mjs with its reply held back, so that it can be looked at and changed
// before it leaves. A handler that throws leaves the reply to the router's error answer.
async function heldReply(ctx, handler) {
  const { res } = ctx;
  const writeHead = res.writeHead;
  const end = res.end;
  const reply = { status: 200, headers: {}, text: "" };
  res.writeHead = (status, headers = {}) => {
    reply.status = status;
    reply.headers = headers;
    return res;
  };
  res.end = (text = "") => {
    reply.text = typeof text === "string" ? text : Buffer.from(text).toString("utf8");
    return res;
  };
  try {
    await handler(ctx);
  } finally {
    res.writeHead = writeHead;
    res.end = end;
  }
  try {
    reply.body = JSON.parse(reply.text);
  } catch {
    reply.body = null;
  }
  return reply;
}

// Sends a held reply; outside development mode without its `devCode`.
function sendReply(ctx, reply) {
  let text = reply.text;
  const body = reply.body;
  if (!devMode(ctx) && body && typeof body.devCode === "string") {
    delete body.devCode;
    text = JSON.stringify(body);
  }
  ctx.res.writeHead(reply.status, { ...reply.headers, "Content-Length": Buffer.byteLength(text) });
  ctx.res.end(text);
}

function failuresOf(ctx, email) {
  ctx.store.loginFailures ??= new Map();
  const now = ctx.store.now();
  const recent = (ctx.store.loginFailures.get(email) ?? []).filter((t) => now - t < LOGIN_WINDOW_MS);
  ctx.store.loginFailures.set(email, recent);
  return recent;
}

const sendCode = baseHandler("POST", "/api/auth/code");
const password = baseHandler("POST", "/api/auth/password");

export const routes = [
  {
    method: "POST",
    path: "/api/auth/code",
    handler: async (ctx) => sendReply(ctx, await heldReply(ctx, sendCode)),
  },
  {
    method: "POST",
    path: "/api/auth/password",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const email = typeof body.email === "string" ? body.email.trim().toLowerCase() : "";
      const failures = body.mode !== "register" && email ? failuresOf(ctx, email) : null;
      if (failures && failures.length >= LOGIN_ATTEMPTS) return json(ctx.res, 429, { status: 429 });
      let reply;
      try {
        reply = await heldReply(ctx, password);
      } catch (err) {
        if (failures && err?.status === 401) failures.push(ctx.store.now());
        throw err;
      }
      sendReply(ctx, reply);
    },
  },
];
