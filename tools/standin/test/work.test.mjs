// The work tools' service: projects (signed-in only, 40 files at most), notes, scheduled tasks,
// transcription and slides; the request log keeps multipart text fields.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";
import { pcmWav } from "../lib/model.mjs";

let s;
let token;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(async () => {
  await s.call("POST", "/__standin/reset");
  token = await s.signIn();
});

/** A multipart body of text fields and one file under "file". */
function multipart(fields, name, data) {
  const b = "----qelt" + Math.random().toString(16).slice(2);
  const parts = Object.entries(fields).map(
    ([k, v]) =>
      `--${b}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`,
  );
  const head = `--${b}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: application/octet-stream\r\n\r\n`;
  return {
    headers: { "Content-Type": `multipart/form-data; boundary=${b}` },
    body: Buffer.concat([
      Buffer.from(parts.join("") + head),
      Buffer.from(data),
      Buffer.from(`\r\n--${b}--\r\n`),
    ]),
  };
}

const log = async () =>
  s.jsonOf(await s.call("GET", "/__standin/log")).requests;

describe("projects", () => {
  test("a guest gets 401 with the signed-out text; a signed-in user lists and opens", async () => {
    const guest = s.jsonOf(
      await s.call("POST", "/__standin/seed", {
        json: { email: "g@example.org", guest: true },
      }),
    );
    const refused = await s.call("GET", "/api/projects", {
      token: guest.token,
    });
    assert.equal(refused.status, 401);
    assert.equal(
      s.jsonOf(refused).error,
      "Проекты доступны после входа по почте",
    );

    const { id } = s.jsonOf(
      await s.call("POST", "/api/projects", {
        token,
        json: { name: " Курс " },
      }),
    );
    assert.equal(
      (await s.call("POST", "/api/projects", { token, json: { name: "  " } }))
        .status,
      400,
    );
    const listed = s.jsonOf(
      await s.call("GET", "/api/projects", { token }),
    ).projects;
    assert.deepEqual(listed, [
      { id, name: " Курс ", files: 0, chats: 0, team: false },
    ]);
    assert.equal(
      (await s.call("GET", `/api/projects/${id}`, { token: guest.token }))
        .status,
      401,
    );
  });

  test("the 41st file is refused; a file is removed by its id; the log keeps the file's name", async () => {
    const { id } = s.jsonOf(
      await s.call("POST", "/api/projects", { token, json: { name: "П" } }),
    );
    for (let i = 0; i < 40; i++) {
      const r = await s.call("POST", `/api/projects/${id}/files`, {
        token,
        ...multipart({}, `f${i}.txt`, "x"),
      });
      assert.equal(r.status, 200);
    }
    const last = await s.call("POST", `/api/projects/${id}/files`, {
      token,
      ...multipart({ note: "41" }, "f40.txt", "x"),
    });
    assert.equal(last.status, 400);
    assert.match(s.jsonOf(last).error, /40 файлов/);
    const entry = (await log()).at(-1);
    assert.deepEqual(entry.fields, { note: "41" });
    assert.deepEqual(entry.files, [
      { field: "file", filename: "f40.txt", size: 1 },
    ]);

    const detail = s.jsonOf(
      await s.call("GET", `/api/projects/${id}`, { token }),
    );
    assert.equal(detail.files.length, 40);
    const first = detail.files[0].id;
    assert.equal(
      (
        await s.call("DELETE", `/api/projects/${id}/files?file=${first}`, {
          token,
        })
      ).status,
      200,
    );
    assert.equal(
      (
        await s.call("DELETE", `/api/projects/${id}/files?file=${first}`, {
          token,
        })
      ).status,
      404,
    );
    const after = s.jsonOf(
      await s.call("GET", `/api/projects/${id}`, { token }),
    );
    assert.equal(after.files.length, 39);
  });

  test("another user's project is not found", async () => {
    const { id } = s.jsonOf(
      await s.call("POST", "/api/projects", { token, json: { name: "Мой" } }),
    );
    const other = await s.signIn("other@example.org");
    assert.equal(
      (await s.call("GET", `/api/projects/${id}`, { token: other })).status,
      404,
    );
    assert.equal(
      (await s.call("DELETE", `/api/projects/${id}`, { token: other })).status,
      404,
    );
  });
});

describe("notes", () => {
  test("a bookmarked answer is searched, exported to Word and deleted once", async () => {
    const seeded = s.jsonOf(
      await s.call("POST", "/__standin/seed", {
        json: {
          email: "user@example.org",
          chats: [
            {
              kind: "chat",
              messages: [
                "?",
                {
                  role: "assistant",
                  content: "## Цены\nОфис 1 200 ₽",
                  model_id: "sonar",
                },
              ],
            },
          ],
        },
      }),
    );
    const made = s.jsonOf(
      await s.call("POST", "/api/notes", {
        token,
        json: { messageId: seeded.chats[0].messages[1] },
      }),
    );
    assert.equal(made.note.title, "Цены");
    assert.equal(made.note.chat_id, seeded.chats[0].id);
    assert.equal(
      (
        await s.call("POST", "/api/notes", {
          token,
          json: { messageId: "m999" },
        })
      ).status,
      404,
    );

    const found = async (q) =>
      s.jsonOf(
        await s.call("GET", "/api/notes?q=" + encodeURIComponent(q), { token }),
      ).notes.length;
    assert.deepEqual([await found("офис"), await found("склад")], [1, 0]);

    const word = await s.call("GET", `/api/export/${made.note.id}?f=docx`, {
      token,
    });
    assert.equal(word.status, 200);
    assert.equal(word.body.subarray(0, 2).toString(), "PK");

    const other = await s.signIn("other@example.org");
    assert.equal(
      (
        await s.call("DELETE", `/api/notes?id=${made.note.id}`, {
          token: other,
        })
      ).status,
      404,
    );
    assert.equal(
      (await s.call("DELETE", `/api/notes?id=${made.note.id}`, { token }))
        .status,
      200,
    );
    assert.equal(
      (await s.call("DELETE", `/api/notes?id=${made.note.id}`, { token }))
        .status,
      404,
    );
  });
});

describe("scheduled tasks", () => {
  const task = {
    title: "Сводка",
    prompt: "Новости",
    days: "17",
    time: "09:00",
    model_id: "sonar",
    to_tg: false,
  };

  test("a run answers the task's chat and creates no task; a bad record is refused", async () => {
    const { id } = s.jsonOf(
      await s.call("POST", "/api/tasks", { token, json: task }),
    );
    const run = s.jsonOf(
      await s.call("POST", "/api/tasks", { token, json: { run: id } }),
    );
    assert.match(run.chatId, /^c/);
    const [stored, ...more] = s.jsonOf(
      await s.call("GET", "/api/tasks", { token }),
    ).tasks;
    assert.equal(more.length, 0);
    assert.equal(stored.chat_id, run.chatId);
    assert.equal(typeof stored.last_run, "number");
    for (const bad of [
      { to_tg: 0 },
      { time: "9:00" },
      { days: "18" },
      { prompt: " " },
    ])
      assert.equal(
        (
          await s.call("POST", "/api/tasks", {
            token,
            json: { ...task, ...bad },
          })
        ).status,
        400,
        JSON.stringify(bad),
      );
    assert.equal(
      (
        await s.call("PATCH", "/api/tasks", {
          token,
          json: { id, active: false },
        })
      ).status,
      200,
    );
    assert.equal(
      s.jsonOf(await s.call("GET", "/api/tasks", { token })).tasks[0].active,
      false,
    );
    const guest = s.jsonOf(
      await s.call("POST", "/__standin/seed", {
        json: { email: "g@example.org", guest: true },
      }),
    );
    assert.equal(
      (await s.call("GET", "/api/tasks", { token: guest.token })).status,
      401,
    );
  });
});

describe("meeting transcription", () => {
  const send = (fields) =>
    s.call("POST", "/api/transcribe", {
      token,
      ...multipart(fields, "встреча.m4a", Buffer.alloc(2048, 1)),
    });

  test("the transcript by speaker with its length, a summary chat, or the scripted summary failure", async () => {
    const plain = s.jsonOf(await send({ speakers: "0", summary: "0" }));
    assert.deepEqual(plain, {
      text: "Расшифровка «встреча.m4a»: 2048 байт.",
      minutes: 1,
    });

    const full = s.jsonOf(await send({ speakers: "1", summary: "1" }));
    assert.match(full.text, /\nСпикер 1: .*\nСпикер 2: /);
    const chat = s.jsonOf(
      await s.call("GET", `/api/chats/${full.chatId}`, { token }),
    );
    assert.match(JSON.stringify(chat), /Итоги встречи «встреча\.m4a»/);

    await s.call("POST", "/__standin/script", {
      json: {
        method: "POST",
        path: "/api/transcribe",
        summaryError: "Модель занята",
      },
    });
    const failed = s.jsonOf(await send({ speakers: "1", summary: "1" }));
    assert.equal(failed.summaryError, "Модель занята");
    assert.equal(failed.chatId, undefined);
    assert.match(failed.text, /^Расшифровка/);
    const [logged] = (await log())
      .filter((r) => r.path === "/api/transcribe")
      .slice(-1);
    assert.deepEqual(logged.fields, { speakers: "1", summary: "1" });
  });
});

describe("slides", () => {
  const request = {
    topic: "Итоги Q3/Q4",
    details: "",
    count: 5,
    style: "business",
    theme: "dark",
    model: "gpt-6.1",
  };

  test("the outline and a PowerPoint package of that many slides; a bad request is refused", async () => {
    const reply = s.jsonOf(
      await s.call("POST", "/api/tools/slides", { token, json: request }),
    );
    assert.equal(reply.title, "Итоги Q3/Q4");
    assert.deepEqual(
      reply.slides.map((x) => x.layout),
      ["title", "bullets", "two", "section", "quote"],
    );
    const file = Buffer.from(reply.file, "base64");
    assert.equal(file.subarray(0, 2).toString(), "PK");
    const text = file.toString("utf8");
    for (let i = 1; i <= 5; i++)
      assert.ok(text.includes(`ppt/slides/slide${i}.xml`), `slide ${i}`);
    assert.ok(
      text.includes('<a:srgbClr val="141414"/>'),
      "the dark theme's background",
    );
    for (const bad of [
      { topic: " ab " },
      { count: 3 },
      { count: 16 },
      { style: "x" },
      { theme: "x" },
      { model: "" },
    ])
      assert.equal(
        (
          await s.call("POST", "/api/tools/slides", {
            token,
            json: { ...request, ...bad },
          })
        ).status,
        400,
        JSON.stringify(bad),
      );
  });
});

describe("voice turns", () => {
  /** A 16 kHz mono WAV of `ms` of silence, in Base64. */
  const wav = (ms) => pcmWav(16000, (16000 * ms) / 1000).toString("base64");
  const turn = async (body) => {
    const r = await s.call("POST", "/api/voice/turn", { token, json: body });
    return {
      status: r.status,
      events: r.body
        .toString("utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l)),
    };
  };

  test("what was heard, the reply as text and 24 kHz audio, one chat per session; a bad recording is refused", async () => {
    await s.call("POST", "/__standin/script", {
      json: {
        method: "POST",
        path: "/api/voice/turn",
        audioMs: 500,
        pieceDelayMs: 0,
        times: 2,
      },
    });
    const first = await turn({
      audio: wav(1500),
      session: "abc123",
      chatId: null,
      voice: "sage",
    });
    assert.deepEqual(first.events[0], { e: "user", t: "Фраза на 1,5 с" });
    const audio = first.events
      .filter((e) => e.e === "audio")
      .map((e) => Buffer.from(e.d, "base64").length);
    assert.equal(
      audio.reduce((a, b) => a + b, 0),
      24000 * 0.5 * 2,
    );
    const text = first.events
      .filter((e) => e.e === "text")
      .map((e) => e.t)
      .join("");
    assert.equal(text, "Слышу вас: фраза на 1,5 с. Продолжайте.");
    const done = first.events.at(-1);
    assert.equal(done.e, "done");
    const second = await turn({
      audio: wav(500),
      session: "abc123",
      chatId: done.chatId,
      voice: "sage",
    });
    assert.equal(second.events.at(-1).chatId, done.chatId);
    const chat = s.jsonOf(
      await s.call("GET", `/api/chats/${done.chatId}`, { token }),
    );
    assert.equal(JSON.stringify(chat).match(/Фраза на/g).length, 2);
    assert.equal(
      (await turn({ audio: "bm9wZQ==", session: "abc123" })).status,
      400,
    );
    assert.equal(
      (await turn({ audio: wav(100), session: "../x" })).status,
      400,
    );
  });
});
