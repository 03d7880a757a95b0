// The agent's rounds: a scenario's tool calls with `await`, results posted by run id, polling, stop.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";

let s;
let token;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(async () => {
  await s.call("POST", "/__standin/reset");
  token = await s.signIn();
});

const post = (json) => s.call("POST", "/api/agent", { json, token });

describe("agent runs", () => {
  test("a scenario goes round by round and ends with the answer", async () => {
    const first = s.lines(await post({ content: "прочитай url=http://127.0.0.1:9/a", tools: [] }));
    assert.deepEqual(
      first.map((e) => e.e),
      ["chat", "start", "run", "title", "tool_call", "await"],
    );
    const runId = first[2].runId;
    const open = first[4];
    assert.equal(open.name, "browser_open");
    assert.deepEqual(open.input, { url: "http://127.0.0.1:9/a" });

    const poll = s.jsonOf(await s.call("GET", "/api/agent?runId=" + runId, { token }));
    assert.equal(poll.status, "waiting");
    assert.deepEqual(
      poll.pending.map((c) => c.id),
      [open.id],
    );

    const missing = await post({ runId, toolResults: [] });
    assert.equal(missing.status, 400);

    const second = s.lines(await post({ runId, toolResults: [{ id: open.id, content: "Открыто" }] }));
    assert.deepEqual(
      second.map((e) => [e.e, e.name]),
      [
        ["tool_call", "browser_read"],
        ["await", undefined],
      ],
    );
    const third = s.lines(
      await post({
        runId,
        toolResults: [{ id: second[0].id, content: "Адрес" }],
      }),
    );
    assert.deepEqual(
      third.map((e) => e.e),
      ["text", "done"],
    );
    assert.equal(third[1].status, "done");
    assert.equal((await post({ runId, toolResults: [] })).status, 409);
  });

  test("stop ends a waiting run; another user's run is not found", async () => {
    const first = s.lines(await post({ content: "неизвестный" }));
    assert.equal(first[4].name, "foo");
    const runId = first[2].runId;
    const other = await s.signIn("other@example.org");
    assert.equal((await s.call("GET", "/api/agent?runId=" + runId, { token: other })).status, 404);
    assert.equal((await post({ runId, stop: true })).status, 200);
    const poll = s.jsonOf(await s.call("GET", "/api/agent?runId=" + runId, { token }));
    assert.deepEqual([poll.status, poll.pending], ["stopped", []]);
  });

  test("settings and a task without tools", async () => {
    const settings = s.jsonOf(await s.call("GET", "/api/agent", { token }));
    assert.deepEqual(settings.readOnlyDomains, []);
    assert.match(settings.hints["claude-sonnet-5.5"], /Claude Sonnet 5\.5/);
    const events = s.lines(await post({ content: "расскажи о погоде" }));
    assert.deepEqual(
      events.slice(-2).map((e) => e.e),
      ["text", "done"],
    );
    assert.equal((await post({ content: "  " })).status, 400);
  });

  test("the chat files note counts the questions' files and the answers' media", async () => {
    const seeded = s.jsonOf(
      await s.call("POST", "/__standin/seed", {
        json: {
          email: "files@example.org",
          chats: [
            { kind: "chat", messages: ["без файлов", "ответ"] },
            {
              kind: "chat",
              messages: [
                { role: "user", content: "вот", attachments: [{ url: "/f/a.pdf", name: "a.pdf" }] },
                { role: "assistant", content: "картинка", media: [{ type: "image", url: "/m/p.png" }] },
                { role: "user", content: "ещё", attachments: [{ url: "/f/b.txt", name: "b.txt" }] },
              ],
            },
          ],
        },
      }),
    );
    const note = async (chat) =>
      s.jsonOf(await s.call("GET", "/api/agent?chatId=" + chat.id, { token: seeded.token })).files;
    assert.equal(await note(seeded.chats[0]), null);
    const files = await note(seeded.chats[1]);
    assert.equal(files.count, 3);
    assert.match(files.text, /^В чате 3 файла /);
    assert.ok(files.toggle && files.note);
    assert.equal((await s.call("GET", "/api/agent?chatId=" + seeded.chats[1].id, { token })).status, 404);
  });
});
