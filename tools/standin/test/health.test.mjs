// The stand-in over TLS, verified against the development CA, as a client of app.localhost sees it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:https";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ensureDevCa, spawnStandin } from "../spawn.mjs";

let standin;
let ca;

// *.localhost names are loopback; the system resolver here does not know them, so the client
// resolves them itself while TLS still checks the name.
const loopback = (_host, opts, cb) =>
  opts && opts.all ? cb(null, [{ address: "127.0.0.1", family: 4 }]) : cb(null, "127.0.0.1", 4);

function get(host, path, extra = {}) {
  return new Promise((resolvePromise, reject) => {
    const req = request(
      { host, port: standin.port, path, method: "GET", ca, lookup: loopback, servername: host, ...extra },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (d) => (body += d));
        res.on("end", () => resolvePromise({ status: res.statusCode, headers: res.headers, body }));
      },
    );
    req.on("error", reject);
    req.end();
  });
}

before(async () => {
  const dir = ensureDevCa();
  ca = readFileSync(resolve(dir, "ca.pem"));
  standin = await spawnStandin(["--port", "0", "--test"]);
});
after(() => standin?.stop());

test("answers /api/health on app.localhost over TLS verified against the development CA", async () => {
  const res = await get("app.localhost", "/api/health");
  assert.equal(res.status, 200);
  assert.deepEqual(JSON.parse(res.body), { ok: true });
});

test("the certificate covers localhost and other.localhost too, and nothing else", async () => {
  for (const host of ["localhost", "other.localhost"]) {
    assert.equal((await get(host, "/api/health")).status, 200, host);
  }
  await assert.rejects(get("evil.example", "/api/health"), /altnames/);
});

test("serves the built pages with their types, and unknown API paths as a Russian {error}", async () => {
  const page = await get("app.localhost", "/");
  assert.equal(page.status, 200);
  assert.match(page.headers["content-type"], /^text\/html/);
  assert.match(page.body, /<title>Квелт<\/title>/);
  const quick = await get("app.localhost", "/quick.html");
  assert.match(quick.body, /quick-body/);
  const missing = await get("app.localhost", "/api/nothing-here");
  assert.equal(missing.status, 404);
  assert.equal(JSON.parse(missing.body).error, "Не найдено");
});

test("the request log records method, path, host and body digest", async () => {
  await get("app.localhost", "/api/health?x=1");
  const log = JSON.parse((await get("app.localhost", "/__standin/log")).body).requests;
  const hit = log.findLast((r) => r.path === "/api/health?x=1");
  assert.equal(hit.method, "GET");
  assert.equal(hit.host, `app.localhost:${standin.port}`);
  assert.equal(hit.bodySize, 0);
  assert.equal(hit.bodySha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
});
