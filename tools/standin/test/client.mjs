// A small HTTPS client of the stand-in for its tests (TLS verified against the development CA).
import { request } from "node:https";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ensureDevCa, spawnStandin } from "../spawn.mjs";

const loopback = (_host, opts, cb) =>
  opts && opts.all ? cb(null, [{ address: "127.0.0.1", family: 4 }]) : cb(null, "127.0.0.1", 4);

export async function startTestStandin() {
  const ca = readFileSync(resolve(ensureDevCa(), "ca.pem"));
  const standin = await spawnStandin(["--port", "0", "--test"]);
  /** Resolves with {status, headers, body (Buffer), chunks (Buffers as read)}; `error` when cut. */
  const call = (method, path, { json, body, headers = {}, token, host = "app.localhost" } = {}) =>
    new Promise((done, reject) => {
      const h = { ...headers };
      if (json !== undefined) h["Content-Type"] = "application/json";
      if (token) h.Authorization = "Bearer " + token;
      const req = request(
        { host, port: standin.port, path, method, ca, lookup: loopback, headers: h },
        (res) => {
          const chunks = [];
          const finish = (error) =>
            done({
              status: res.statusCode,
              headers: res.headers,
              body: Buffer.concat(chunks),
              chunks,
              error,
            });
          res.on("data", (d) => chunks.push(d));
          res.on("end", () => finish(null));
          res.on("error", (e) => finish(e));
          res.on("aborted", () => finish(new Error("aborted")));
        },
      );
      req.on("error", reject);
      req.end(json !== undefined ? JSON.stringify(json) : body);
    });
  const jsonOf = (r) => JSON.parse(r.body.toString("utf8"));
  const lines = (r) =>
    r.body
      .toString("utf8")
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  /** Signs in by the e-mail code and returns a bearer token. */
  const signIn = async (email = "user@example.org") => {
    const code = jsonOf(await call("POST", "/api/auth/code", { json: { email } })).devCode;
    const verified = await call("POST", "/api/auth/verify", { json: { email, code } });
    const cookie = /qelt_s=([^;]+)/.exec(verified.headers["set-cookie"].join(","))[1];
    return jsonOf(await call("GET", "/api/auth/token", { token: decodeURIComponent(cookie) })).token;
  };
  return { standin, call, jsonOf, lines, signIn, stop: () => standin.stop() };
}
