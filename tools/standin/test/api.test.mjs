// The stand-in's API as the pages rely on it, and its test control's faults.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";

let s;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(() => s.call("POST", "/__standin/reset"));

describe("sign-in", () => {
  test("code, cookie and token: /api/me names the user; a wrong code is refused in Russian", async () => {
    const wrong = await s.call("POST", "/api/auth/verify", {
      json: { email: "a@b.ru", code: "1" },
    });
    assert.equal(wrong.status, 400);
    assert.equal(s.jsonOf(wrong).error, "Неверный код");
    const token = await s.signIn("a@b.ru");
    const me = s.jsonOf(await s.call("GET", "/api/me", { token }));
    assert.equal(me.user.email, "a@b.ru");
    assert.equal(
      (await s.call("GET", "/api/me", { token: "nope" })).status,
      401,
    );
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/me")), { user: null });
  });

  test("the cookie is HttpOnly and Secure; logout ends the token", async () => {
    const email = "c@d.ru";
    const code = s.jsonOf(
      await s.call("POST", "/api/auth/code", { json: { email } }),
    ).devCode;
    const r = await s.call("POST", "/api/auth/verify", {
      json: { email, code },
    });
    assert.match(
      r.headers["set-cookie"][0],
      /^qelt_s=[^;]+; Path=\/; HttpOnly; SameSite=Lax; Max-Age=\d+; Secure$/,
    );
    const token = await s.signIn(email);
    await s.call("POST", "/api/auth/logout", { token, json: {} });
    assert.equal((await s.call("GET", "/api/me", { token })).status, 401);
  });

  test("registration asks for the code, a second factor is asked for and checked", async () => {
    const first = s.jsonOf(
      await s.call("POST", "/api/auth/password", {
        json: { email: "n@e.ru", password: "12345678", mode: "register" },
      }),
    );
    assert.equal(first.needCode, true);
    const done = await s.call("POST", "/api/auth/password", {
      json: {
        email: "n@e.ru",
        password: "12345678",
        mode: "register",
        code: first.devCode,
      },
    });
    assert.equal(done.status, 200);
    const bad = await s.call("POST", "/api/auth/password", {
      json: { email: "n@e.ru", password: "x", mode: "login" },
    });
    assert.equal(s.jsonOf(bad).error, "Неверная почта или пароль");

    const email = "2fa@e.ru";
    const code = s.jsonOf(
      await s.call("POST", "/api/auth/code", { json: { email } }),
    ).devCode;
    const ask = await s.call("POST", "/api/auth/verify", {
      json: { email, code },
    });
    assert.equal(s.jsonOf(ask).need2fa, true);
    assert.equal(
      (
        await s.call("POST", "/api/auth/verify", {
          json: { email, code, otp: "000000" },
        })
      ).status,
      200,
    );
  });
});

describe("chat", () => {
  test("a new chat streams chat, auto, start, text pieces, done and title; the chat keeps both messages", async () => {
    const token = await s.signIn();
    const r = await s.call("POST", "/api/chat", {
      token,
      json: { text: "Привет, покажи код", model: "auto", rid: "r1" },
    });
    assert.match(r.headers["content-type"], /^application\/x-ndjson/);
    const events = s.lines(r);
    assert.deepEqual(
      [...new Set(events.map((e) => e.e))],
      ["chat", "auto", "start", "text", "done", "title"],
    );
    const { chatId, questionId, isNew } = events[0];
    assert.equal(isNew, true);
    const answer = events
      .filter((e) => e.e === "text")
      .map((e) => e.t)
      .join("");
    assert.match(answer, /Вы написали: «Привет, покажи код»/);
    assert.match(answer, /```js/);
    const detail = s.jsonOf(
      await s.call("GET", `/api/chats/${chatId}`, { token }),
    );
    assert.deepEqual(
      detail.messages.map((m) => [m.role, m.status]),
      [
        ["user", "done"],
        ["assistant", "done"],
      ],
    );
    assert.equal(detail.messages[0].id, questionId);
    assert.equal(detail.messages[1].content, answer);
    assert.equal(detail.messages[1].group_id, questionId);
    const list = s.jsonOf(await s.call("GET", "/api/chats", { token })).chats;
    assert.equal(list[0].title, "Привет, покажи код");
  });

  test("media, pending and error answers", async () => {
    const token = await s.signIn();
    const img = s.lines(
      await s.call("POST", "/api/chat", {
        token,
        json: { text: "нарисуй картинку" },
      }),
    );
    assert.equal(
      img.find((e) => e.e === "media").media[0].url,
      "/api/media/echo.png",
    );
    const png = await s.call("GET", "/api/media/echo.png");
    assert.equal(png.headers["content-type"], "image/png");
    const video = s.lines(
      await s.call("POST", "/api/chat", {
        token,
        json: { text: "сделай видео" },
      }),
    );
    const pending = video.find((e) => e.e === "pending");
    assert.ok(pending);
    assert.equal(
      s.jsonOf(await s.call("GET", `/api/messages/${pending.id}`, { token }))
        .status,
      "pending",
    );
    const failed = s.lines(
      await s.call("POST", "/api/chat", { token, json: { text: "ошибка" } }),
    );
    assert.equal(
      failed.find((e) => e.e === "error").message,
      "Модель не смогла ответить - попробуйте ещё раз",
    );
  });

  test("an answer goes on after its reader leaves; live gives a snapshot, the rest and the final record", async () => {
    await s.call("POST", "/__standin/config", { json: { pieceDelayMs: 100 } });
    const token = await s.signIn();
    // The reader's connection is cut after the start event.
    await s.call("POST", "/__standin/script", {
      json: { path: "/api/chat", cutAfterBytes: 200 },
    });
    const cut = await s.call("POST", "/api/chat", {
      token,
      json: { text: "длинный вопрос ".repeat(5) },
    });
    const start = s
      .lines({ body: cut.body.subarray(0, cut.body.lastIndexOf("\n") + 1) })
      .find((e) => e.e === "start");
    assert.ok(start, "start arrived before the cut");
    const live = s.lines(
      await s.call("GET", `/api/messages/${start.id}/live`, { token }),
    );
    assert.equal(live[0].e, "end");
    assert.equal(live[0].message.status, "streaming");
    const last = live[live.length - 1];
    assert.equal(last.e, "end");
    assert.equal(last.message.status, "done");
    const snapshot = live[0].message.content;
    const rest = live
      .filter((e) => e.e === "text")
      .map((e) => e.t)
      .join("");
    assert.equal(snapshot + rest, last.message.content);
    assert.equal(
      (await s.call("GET", "/api/messages/nope/live", { token })).status,
      404,
    );
  });

  // The site builder and the studio stream through the same route; a stop by the id their body
  // carried ends their answers too, their files or media never made.
  const stopCases = [
    ["a chat answer", { text: "стоп ".repeat(20) }],
    ["a site answer", { models: ["claude-sonnet-5.5"], content: "Кафе у парка", site: true }],
    ["a studio answer", { models: ["gemini-tts"], content: "Озвучь меня", media: { voice: "Kore" } }],
  ];
  for (const [n, [name, body]] of stopCases.entries()) {
    test(`stop by request id ends ${name} as done with what it had`, async () => {
      await s.call("POST", "/__standin/config", { json: { pieceDelayMs: 200 } });
      const token = await s.signIn();
      const rid = "rstop" + n;
      const streaming = s.call("POST", "/api/chat", { token, json: { ...body, rid } });
      // The stop is repeated until the answer is running (it takes seconds to write at this pace).
      let stopped = 0;
      for (let i = 0; i < 100 && stopped === 0; i++) {
        stopped = s.jsonOf(await s.call("POST", "/api/chat/stop", { token, json: { rid, ids: [] } })).stopped;
        if (!stopped) await new Promise((r) => setTimeout(r, 20));
      }
      assert.equal(stopped, 1);
      const events = s.lines(await streaming);
      assert.equal(events.filter((e) => e.e === "done").length, 1);
      assert.equal(events.some((e) => ["media", "files", "siteimg", "pending"].includes(e.e)), false);
      const written = events.filter((e) => e.e === "text").map((e) => e.t).join("");
      const { chatId } = events[0];
      const answer = s.jsonOf(await s.call("GET", `/api/chats/${chatId}`, { token })).messages.at(-1);
      assert.deepEqual([answer.status, answer.content, answer.media], ["done", written, []]);
      if (name === "a chat answer") assert.ok(written.length < ("Вы написали: «" + body.text).length);
    });
  }

  test("requests without a session are refused with a Russian {error}", async () => {
    const r = await s.call("POST", "/api/chat", { json: { text: "x" } });
    assert.equal(r.status, 401);
    assert.equal(s.jsonOf(r).error, "Войдите, чтобы продолжить");
  });
});

describe("files", () => {
  test("a multipart upload is stored and served back byte for byte; transcription answers", async () => {
    const token = await s.signIn();
    const boundary = "----qelttest";
    const data = Buffer.from("файл\u0000bytes");
    const body = Buffer.concat([
      Buffer.from(
        `--${boundary}\r\nContent-Disposition: form-data; name="site"\r\n\r\n1\r\n`,
      ),
      Buffer.from(
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="заметка.txt"\r\nContent-Type: text/plain\r\n\r\n`,
      ),
      data,
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const up = s.jsonOf(
      await s.call("POST", "/api/upload", {
        token,
        body,
        headers: {
          "Content-Type": `multipart/form-data; boundary=${boundary}`,
        },
      }),
    );
    assert.equal(up.name, "заметка.txt");
    assert.equal(up.size, data.length);
    assert.equal(up.site, true);
    const back = await s.call("GET", up.url);
    assert.deepEqual(back.body, data);
    const raw = s.jsonOf(
      await s.call("POST", "/api/upload?name=a.bin", {
        token,
        body: Buffer.from([1, 2, 3]),
      }),
    );
    assert.equal(raw.size, 3);
  });

  test("media answers a byte range with 206 as players and seeking ask; a range past the end is 416", async () => {
    const path = "/api/media/studio/clip.webm";
    const whole = await s.call("GET", path);
    assert.equal(whole.status, 200);
    assert.equal(whole.headers["accept-ranges"], "bytes");
    const size = whole.body.length;
    const cases = [
      ["bytes=0-", 0, size - 1],
      ["bytes=0-1", 0, 1],
      ["bytes=10-19", 10, 19],
      ["bytes=-5", size - 5, size - 1],
      [`bytes=100-${size + 1000}`, 100, size - 1],
    ];
    for (const [range, start, end] of cases) {
      const r = await s.call("GET", path, { headers: { Range: range } });
      assert.equal(r.status, 206, range);
      assert.equal(r.headers["content-range"], `bytes ${start}-${end}/${size}`, range);
      assert.equal(Number(r.headers["content-length"]), end - start + 1, range);
      assert.deepEqual(r.body, whole.body.subarray(start, end + 1), range);
    }
    const past = await s.call("GET", path, { headers: { Range: `bytes=${size}-` } });
    assert.equal(past.status, 416);
    assert.equal(past.headers["content-range"], `bytes */${size}`);
    // A header that is not one plain byte range gets the whole body.
    for (const range of ["bytes=0-1,5-6", "items=0-1", "bytes=9-3"]) {
      const r = await s.call("GET", path, { headers: { Range: range } });
      assert.equal(r.status, 200, range);
      assert.equal(r.body.length, size, range);
    }
    // Built pages take ranges too (the same reader serves web/dist).
    const page = await s.call("GET", "/index.html", { headers: { Range: "bytes=0-14" } });
    assert.equal(page.status, 206);
    assert.equal(page.body.toString("utf8").toLowerCase(), "<!doctype html>");
    // So do large built files, which are streamed from disk: the wasm module's magic number.
    const big = await s.call("GET", "/pyodide/pyodide.asm.wasm", { headers: { Range: "bytes=1-3" } });
    assert.equal(big.status, 206);
    assert.match(big.headers["content-range"], /^bytes 1-3\/\d{7,}$/);
    assert.equal(big.body.toString("latin1"), "asm");
  });
});

describe("test control", () => {
  test("scripted status, times, a dropped connection and a delay", async () => {
    await s.call("POST", "/__standin/script", {
      json: { path: "/api/health", status: 504, times: 2 },
    });
    assert.equal((await s.call("GET", "/api/health")).status, 504);
    assert.equal((await s.call("GET", "/api/health")).body.length, 0);
    assert.equal((await s.call("GET", "/api/health")).status, 200);
    await s.call("POST", "/__standin/script", {
      json: { path: "/api/*", drop: true },
    });
    await assert.rejects(s.call("GET", "/api/health"));
    await s.call("POST", "/__standin/script", {
      json: { path: "/api/health", delayMs: 150 },
    });
    const t0 = Date.now();
    await s.call("GET", "/api/health");
    assert.ok(Date.now() - t0 >= 140);
  });

  test("scripted NDJSON lines arrive split inside a multi-byte character, in separate pieces", async () => {
    await s.call("POST", "/__standin/script", {
      json: {
        path: "/api/chat",
        lines: [{ e: "text", id: "m", t: "Привет" }, "not json\n", "tail"],
        splitUtf8: true,
      },
    });
    const token = await s.signIn();
    const r = await s.call("POST", "/api/chat", { token, json: { text: "x" } });
    assert.equal(
      r.body.toString("utf8"),
      '{"e":"text","id":"m","t":"Привет"}\nnot json\ntail',
    );
    const cutInside = r.chunks.some((c) => {
      const last = c[c.length - 1];
      return last >= 0xc0; // a piece ends with the first byte of a two-byte character
    });
    assert.ok(cutInside, "some piece ends inside a character");
  });

  test("the log records the body size and digest of a request", async () => {
    await s.call("POST", "/api/auth/code", { json: { email: "log@x.ru" } });
    const log = s.jsonOf(await s.call("GET", "/__standin/log")).requests;
    const entry = log.find((e) => e.path === "/api/auth/code");
    assert.equal(
      entry.bodySize,
      Buffer.byteLength(JSON.stringify({ email: "log@x.ru" })),
    );
    assert.equal(entry.status, 200);
    assert.match(entry.bodySha256, /^[0-9a-f]{64}$/);
  });
});
