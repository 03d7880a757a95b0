// The stand-in service as a request handler: the API routes of routes/index.mjs, the built
// front-end, and with `test` the control routes under /__standin/.
import { routeModules } from "./routes/index.mjs";
import { bearerUser, createStore } from "./lib/store.mjs";
import { HttpError, fail, json, readBody, readJson, sleep } from "./lib/http.mjs";
import {
  addScript,
  createControl,
  logRequest,
  resetControl,
  scriptedReply,
  shapeResponse,
  takeScript,
} from "./lib/control.mjs";
import { serveStatic } from "./lib/static.mjs";
import { seedRoute } from "./lib/seed.mjs";
import { controlRoutes as siteControl } from "./routes/sites.mjs";

/** Turns "/api/chats/:id" or "/api/media/*" into a matcher that returns the params or null. */
export function compilePath(path) {
  const names = [];
  const source = path
    .split("/")
    .map((seg) => {
      if (seg === "*") {
        names.push("rest");
        return "(.*)";
      }
      if (seg.startsWith(":")) {
        names.push(seg.slice(1));
        return "([^/]+)";
      }
      return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  const re = new RegExp("^" + source + "$");
  return (pathname) => {
    const m = re.exec(pathname);
    if (!m) return null;
    const params = {};
    names.forEach((n, i) => {
      try {
        params[n] = decodeURIComponent(m[i + 1]);
      } catch {
        params[n] = m[i + 1];
      }
    });
    return params;
  };
}

export function createApp({ dist, test = false, secure = true, testFiles = null } = {}) {
  const app = {
    store: createStore(),
    control: createControl(),
    test,
    secure,
    routes: [],
  };
  for (const mod of routeModules) {
    for (const r of mod) app.routes.push({ ...r, match: compilePath(r.path) });
  }

  const controlRoutes = [
    {
      method: "GET",
      path: "/__standin/log",
      handler: ({ res }) => json(res, 200, { requests: app.control.log }),
    },
    {
      method: "DELETE",
      path: "/__standin/log",
      handler: ({ res }) => {
        app.control.log.length = 0;
        json(res, 200, { ok: true });
      },
    },
    {
      method: "POST",
      path: "/__standin/script",
      handler: async ({ req, res }) => {
        const body = await readJson(req);
        for (const s of Array.isArray(body.scripts) ? body.scripts : [body]) addScript(app.control, s);
        json(res, 200, { ok: true });
      },
    },
    {
      method: "DELETE",
      path: "/__standin/script",
      handler: ({ res }) => {
        app.control.scripts.length = 0;
        json(res, 200, { ok: true });
      },
    },
    {
      method: "POST",
      path: "/__standin/config",
      handler: async ({ req, res }) => {
        const body = await readJson(req);
        if (typeof body.pieceDelayMs === "number") app.store.pieceDelayMs = body.pieceDelayMs;
        json(res, 200, { ok: true });
      },
    },
    {
      method: "POST",
      path: "/__standin/reset",
      handler: ({ res }) => {
        resetControl(app.control);
        for (const gen of app.store.gens.values()) gen.stop?.();
        app.store = createStore();
        json(res, 200, { ok: true });
      },
    },
    seedRoute,
    ...siteControl,
  ].map((r) => ({ ...r, match: compilePath(r.path) }));

  const findRoute = (list, method, pathname) => {
    let pathHit = false;
    for (const r of list) {
      const params = r.match(pathname);
      if (!params) continue;
      pathHit = true;
      if (r.method === method || (method === "HEAD" && r.method === "GET")) return { route: r, params };
    }
    return pathHit ? "method" : null;
  };

  const run = async (route, params, req, res, url, script = null) => {
    const ctx = {
      script,
      req,
      res,
      url,
      params,
      query: url.searchParams,
      app,
      store: app.store,
      /** The signed-in user; a 401 {error} when the token is missing or no longer valid. */
      user() {
        const u = bearerUser(app.store, req);
        if (!u) throw new HttpError(401, "Войдите, чтобы продолжить");
        return u;
      },
    };
    await route.handler(ctx);
  };

  async function handle(req, res) {
    let url;
    try {
      url = new URL(req.url, `https://${req.headers.host || "localhost"}`);
    } catch {
      return fail(res, 400, "Некорректный запрос");
    }
    const pathname = url.pathname;
    try {
      if (test && pathname.startsWith("/__standin/")) {
        if (testFiles && pathname.startsWith("/__standin/files/")) {
          const ok = await serveStatic(req, res, testFiles, pathname.slice("/__standin/files".length), {
            fallback: false,
          });
          return ok || fail(res, 404, "Не найдено");
        }
        const hit = findRoute(controlRoutes, req.method, pathname);
        if (!hit || hit === "method") return fail(res, 404, "Не найдено");
        return await run(hit.route, hit.params, req, res, url);
      }

      const body = await readBody(req).catch(() => null);
      if (body === null) return; // the client gave up while sending
      const entry = test ? logRequest(app.control, req, url, body) : null;
      // The time the reply was complete (or the connection closed), so that tests can see whether
      // two requests were in flight at once.
      if (entry) {
        res.on("finish", () => (entry.status = res.statusCode));
        res.on("close", () => (entry.endTime = Date.now()));
      }

      const script = test ? takeScript(app.control, req.method, pathname) : null;
      if (script) {
        if (script.delayMs) await sleep(script.delayMs);
        if (script.drop) return req.socket.destroy();
        if (script.stall) {
          app.control.held.add(res);
          res.on("close", () => app.control.held.delete(res));
          return;
        }
        shapeResponse(res, script);
        if (script.status !== undefined || script.lines) return await scriptedReply(res, script);
      }

      if (pathname.startsWith("/api/")) {
        const hit = findRoute(app.routes, req.method, pathname);
        if (hit === "method") return fail(res, 405, "Метод не поддерживается");
        if (!hit) return fail(res, 404, "Не найдено");
        return await run(hit.route, hit.params, req, res, url, script);
      }
      // A few pages of the service's web app live outside /api/ (the HTML catalogue of assistants).
      const page = findRoute(app.routes, req.method, pathname);
      if (page && page !== "method") return await run(page.route, page.params, req, res, url, script);
      if ((req.method === "GET" || req.method === "HEAD") && dist) {
        if (await serveStatic(req, res, dist, pathname)) return;
      }
      fail(res, 404, "Не найдено");
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) return fail(res, err.status, err.message);
      console.error("standin:", err);
      fail(res, 500, "Ошибка сервера");
    }
  }

  app.handle = handle;
  return app;
}
