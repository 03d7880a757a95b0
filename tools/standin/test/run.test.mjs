// The stand-in as `make run` starts it (no test control): what a person signing in needs from its
// terminal.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:https";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ensureDevCa, spawnStandin } from "../spawn.mjs";
import { codeFor } from "../routes/auth.mjs";

let standin;
after(() => standin?.stop());

const loopback = (_host, opts, cb) =>
  opts && opts.all ? cb(null, [{ address: "127.0.0.1", family: 4 }]) : cb(null, "127.0.0.1", 4);

function post(ca, path, value) {
  return new Promise((done, reject) => {
    const req = request(
      {
        host: "app.localhost",
        port: standin.port,
        path,
        method: "POST",
        ca,
        lookup: loopback,
        headers: { "Content-Type": "application/json" },
      },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (d) => (body += d));
        res.on("end", () => done({ status: res.statusCode, body: JSON.parse(body) }));
      },
    );
    req.on("error", reject);
    req.end(JSON.stringify(value));
  });
}

test("every sign-in code and registration code is printed in the stand-in's terminal", async () => {
  const dir = ensureDevCa();
  const ca = readFileSync(resolve(dir, "ca.pem"));
  standin = await spawnStandin(["--port", "0", "--cert", resolve(dir, "server.pem"), "--key", resolve(dir, "server.key")]);
  let out = "";
  standin.child.stdout.on("data", (d) => (out += d));
  const printed = async (email, code) => {
    const line = `standin: код входа для ${email}: ${code}`;
    for (let i = 0; i < 100 && !out.includes(line); i++) await new Promise((r) => setTimeout(r, 20));
    assert.ok(out.includes(line), `missing «${line}» in:\n${out}`);
  };
  // Outside test mode the reply carries no code, so the terminal is the only place to read it.
  const first = await post(ca, "/api/auth/code", { email: "new@example.org" });
  assert.deepEqual(first, { status: 200, body: { ok: true } });
  await printed("new@example.org", codeFor("new@example.org"));
  await post(ca, "/api/auth/code", { email: "other@example.org" });
  await printed("other@example.org", codeFor("other@example.org"));
  const register = await post(ca, "/api/auth/password", {
    mode: "register",
    email: "reg@example.org",
    password: "long enough",
  });
  assert.equal(register.body.needCode, true);
  await printed("reg@example.org", codeFor("reg@example.org"));
  // A refused address prints nothing.
  const bad = await post(ca, "/api/auth/code", { email: "not an address" });
  assert.equal(bad.status, 400);
  assert.doesNotMatch(out, /not an address/);
});
