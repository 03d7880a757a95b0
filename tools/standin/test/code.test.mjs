// Code turns and the import of texts saved for the model.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";

let s;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(() => s.call("POST", "/__standin/reset"));

const answerOf = (events) =>
  events
    .filter((e) => e.e === "text")
    .map((e) => e.t)
    .join("");

describe("code turns", () => {
  test("a first question starts a web project; a later one changes the named files and adds new ones", async () => {
    const token = await s.signIn();
    const first = s.lines(
      await s.call("POST", "/api/chat", {
        token,
        json: { code: true, content: "Сделай страницу" },
      }),
    );
    const chatId = first[0].chatId;
    assert.match(answerOf(first), /```html index\.html\n/);
    assert.match(answerOf(first), /```js app\.js\n/);
    const listed = s.jsonOf(await s.call("GET", "/api/chats", { token })).chats;
    assert.equal(listed.find((c) => c.id === chatId).kind, "code");

    const second = answerOf(
      s.lines(
        await s.call("POST", "/api/chat", {
          token,
          json: {
            code: true,
            chatId,
            content: "Поправь app.js и style.css, вынеси код в utils.js",
          },
        }),
      ),
    );
    const blocks = [...second.matchAll(/```\w+ (\S+)\n([\s\S]*?)\n```/g)].map(
      (m) => [m[1], m[2]],
    );
    assert.deepEqual(
      blocks.map((b) => b[0]),
      ["app.js", "style.css", "utils.js"],
    );
    assert.match(blocks[0][1], /^const title[\s\S]*\n\/\/ Поправь app\.js/);
    assert.match(blocks[1][1], /\/\* Поправь/);
    assert.match(blocks[2][1], /^\/\/ Новый файл/);
    // The answer is stored with the chat, as the pages read it back.
    const stored = s
      .jsonOf(await s.call("GET", "/api/chats/" + chatId, { token }))
      .messages.at(-1);
    assert.equal(stored.content, second);
  });

  test("a script's files are the answer, and a saved text rides along as the next question's file", async () => {
    const token = await s.signIn();
    await s.call("POST", "/__standin/script", {
      json: {
        method: "POST",
        path: "/api/chat",
        files: [
          { path: "src/a.py", content: "print(1)" },
          { path: "../x.py", content: "" },
        ],
      },
    });
    const events = s.lines(
      await s.call("POST", "/api/chat", {
        token,
        json: { code: true, content: "Скрипт" },
      }),
    );
    assert.equal(
      answerOf(events),
      "Готово, вот файлы.\n\n```py src/a.py\nprint(1)\n```",
    );

    const attachments = [
      {
        url: "/api/media/x/a.py",
        name: "src/a.py",
        type: "text/plain",
        size: 8,
        text: "print(2)",
      },
    ];
    const next = answerOf(
      s.lines(
        await s.call("POST", "/api/chat", {
          token,
          json: {
            code: true,
            chatId: events[0].chatId,
            content: "Поправь src/a.py",
            attachments,
          },
        }),
      ),
    );
    assert.match(
      next,
      /```py src\/a\.py\nprint\(2\)\n# Поправь src\/a\.py\n```/,
    );
  });
});

describe("POST /api/code/import", () => {
  test("stores each text as a project file and skips paths a project may not hold", async () => {
    const token = await s.signIn();
    const r = await s.call("POST", "/api/code/import", {
      token,
      json: {
        files: [
          { path: "app.js", text: "let a = 1;" },
          { path: "../etc/passwd", text: "" },
          { path: "b.js" },
          { path: "/abs.js", text: "" },
          { path: "dir/", text: "" },
          { path: "Dockerfile", text: "FROM node" },
          { path: "Makefile", text: "all:" },
          { path: "docs/README", text: "Читайте" },
          { path: ".gitignore", text: "node_modules" },
        ],
      },
    });
    assert.equal(r.status, 200);
    const { attachments, skipped } = s.jsonOf(r);
    assert.equal(skipped, 4);
    assert.deepEqual(
      attachments.map((a) => a.name),
      ["app.js", "Dockerfile", "Makefile", "docs/README", ".gitignore"],
    );
    assert.deepEqual(
      {
        name: attachments[0].name,
        text: attachments[0].text,
        project: attachments[0].project,
      },
      { name: "app.js", text: "let a = 1;", project: true },
    );
    const stored = await s.call("GET", attachments[0].url, { token });
    assert.equal(stored.body.toString("utf8"), "let a = 1;");

    assert.equal(
      (await s.call("POST", "/api/code/import", { token, json: {} })).status,
      400,
    );
    assert.equal(
      (await s.call("POST", "/api/code/import", { json: { files: [] } }))
        .status,
      401,
    );
  });
});
