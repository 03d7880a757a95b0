// The stand-in's sign-in rules in front of its sign-in routes: the e-mail code offered in advance only
// in development mode, and the limit on failed password attempts.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnStandin } from "../../tools/standin/spawn.mjs";

const running = [];
after(() => Promise.all(running.map((s) => s.stop())));

async function service(args) {
  const s = await spawnStandin(["--http", "--port", "0", ...args]);
  running.push(s);
  const base = `http://127.0.0.1:${s.port}`;
  return async (path, body) => {
    const r = await fetch(base + path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    return { status: r.status, body: await r.json(), cookie: r.headers.get("set-cookie") };
  };
}

test("the e-mail code is offered in advance only in development mode", async () => {
  const plain = await service([]);
  const dev = await service(["--test"]);
  const email = { email: "anna@example.com" };
  assert.deepEqual(await plain("/api/auth/code", email), { status: 200, body: { ok: true }, cookie: null });
  const offered = await dev("/api/auth/code", email);
  assert.match(offered.body.devCode, /^\d{6}$/);

  const register = { email: "new@example.com", password: "longpassword", mode: "register" };
  const needCode = await plain("/api/auth/password", register);
  assert.deepEqual(needCode.body, { needCode: true, email: "new@example.com" });
  assert.match((await dev("/api/auth/password", register)).body.devCode, /^\d{6}$/);

  // Refusals of the sign-in routes pass through unchanged.
  assert.deepEqual((await plain("/api/auth/code", { email: "nope" })).body, {
    error: "Введите корректную почту",
  });

  // The code is the same in both modes, so a sign-in with it works without the advance offer too.
  const verified = await plain("/api/auth/verify", { email: "anna@example.com", code: offered.body.devCode });
  assert.equal(verified.status, 200);
  assert.match(verified.cookie ?? "", /^qelt_s=/);
});

test("five failed password attempts within a minute refuse the address with status 429", async () => {
  const post = await service(["--test"]);
  const reg = await post("/api/auth/password", {
    email: "boris@example.com",
    password: "longpassword",
    mode: "register",
  });
  const created = await post("/api/auth/password", {
    email: "boris@example.com",
    password: "longpassword",
    mode: "register",
    code: reg.body.devCode,
  });
  assert.equal(created.status, 200);

  const wrong = { email: "Boris@example.com", password: "wrong-password", mode: "login" };
  for (let i = 0; i < 5; i++) {
    assert.deepEqual(await post("/api/auth/password", wrong), {
      status: 401,
      body: { error: "Неверная почта или пароль" },
      cookie: null,
    });
  }
  const refused = await post("/api/auth/password", { ...wrong, password: "longpassword" });
  assert.deepEqual([refused.status, refused.body], [429, { status: 429 }]);

  // Another address is not affected.
  const other = await post("/api/auth/password", { email: "vera@example.com", password: "x", mode: "login" });
  assert.equal(other.status, 401);
});
