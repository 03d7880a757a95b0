// The update endpoint and update packages. The endpoint answers 204 (no update) unless a test
// scripts a manifest through the --test control (POST /__standin/script with the path
// "/api/app/desktop/*"). Packages are put by tests (PUT, test runs only) and served in pieces.
import { fail, readBody, sleep } from "../lib/http.mjs";

const packages = (store) => (store.updatePackages ??= new Map());

export const routes = [
  {
    method: "GET",
    path: "/api/app/desktop/:target/:arch/:version",
    handler(ctx) {
      ctx.res.writeHead(204, { "Cache-Control": "no-store" });
      ctx.res.end();
    },
  },
  {
    method: "PUT",
    path: "/api/app/packages/:name",
    async handler(ctx) {
      if (!ctx.app.test) return fail(ctx.res, 404, "Не найдено");
      packages(ctx.store).set(ctx.params.name, await readBody(ctx.req));
      ctx.res.writeHead(204);
      ctx.res.end();
    },
  },
  {
    // ?nolength=1 chunked; ?chunk=N bytes per write (64 KiB); ?delayMs=D between writes (2).
    method: "GET",
    path: "/api/app/packages/:name",
    async handler(ctx) {
      const data = packages(ctx.store).get(ctx.params.name);
      if (!data) return fail(ctx.res, 404, "Пакет не найден");
      const chunk = Math.max(1, Number(ctx.query.get("chunk")) || 65536);
      const delayMs = ctx.query.has("delayMs")
        ? Number(ctx.query.get("delayMs"))
        : 2;
      const headers = {
        "Content-Type": "application/octet-stream",
        "Cache-Control": "no-store",
      };
      if (ctx.query.get("nolength") !== "1")
        headers["Content-Length"] = data.length;
      ctx.res.writeHead(200, headers);
      ctx.res.flushHeaders();
      for (let at = 0; at < data.length && !ctx.res.destroyed; at += chunk) {
        ctx.res.write(data.subarray(at, at + chunk));
        if (delayMs) await sleep(delayMs);
      }
      if (!ctx.res.destroyed) ctx.res.end();
    },
  },
];
