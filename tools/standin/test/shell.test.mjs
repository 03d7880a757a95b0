// The routes of the main shell: the chat list's search with snippets, deleting several chats, the
// memory and its suggestion switch, and the test control's seeding.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";

let s;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(() => s.call("POST", "/__standin/reset"));

const seed = async ({ chats = [], ...body }) => {
  const chatSpecs = chats.map((c) => ({ kind: "chat", ...c }));
  const reply = s.jsonOf(await s.call("POST", "/__standin/seed", { json: { ...body, chats: chatSpecs } }));
  return { ...reply, chatIds: reply.chats.map((c) => c.id) };
};

describe("chats", () => {
  test("search finds titles and message text; a message hit carries its id and the marked excerpt", async () => {
    const { token, chatIds } = await seed({
      email: "a@b.ru",
      chats: [
        { title: "Видео для клиента", updated_at: 3 },
        { title: "Отпуск", updated_at: 2, messages: ["Какое ВИДЕО снять в отпуске на море?", "Ответ"] },
        { title: "Прочее", updated_at: 1, messages: ["ничего"] },
      ],
    });
    await seed({ email: "other@b.ru", chats: [{ title: "Чужое видео" }] });
    const { chats } = s.jsonOf(await s.call("GET", "/api/chats?q=" + encodeURIComponent(" видео "), { token }));
    assert.deepEqual(
      chats.map((c) => c.id),
      chatIds.slice(0, 2),
    );
    assert.equal(chats[0].snippet, undefined);
    const { snippet, hit } = chats[1];
    assert.match(hit, /^m\d+$/);
    assert.equal(snippet.text.slice(snippet.at, snippet.at + snippet.len), "ВИДЕО");
    const all = s.jsonOf(await s.call("GET", "/api/chats", { token })).chats;
    assert.equal(all.length, 3);
  });

  test("delete takes the user's own chats of the list and leaves anyone else's", async () => {
    const mine = await seed({ email: "a@b.ru", chats: [{ title: "1" }, { title: "2" }, { title: "3" }] });
    const theirs = await seed({ email: "o@b.ru", chats: [{ title: "чужой" }] });
    const r = await s.call("POST", "/api/chats", {
      token: mine.token,
      json: { action: "delete", ids: [mine.chatIds[0], mine.chatIds[2], theirs.chatIds[0], "nope"] },
    });
    assert.deepEqual(s.jsonOf(r), { ok: true, deleted: 2 });
    assert.deepEqual(
      s.jsonOf(await s.call("GET", "/api/chats", { token: mine.token })).chats.map((c) => c.title),
      ["2"],
    );
    assert.equal(s.jsonOf(await s.call("GET", "/api/chats", { token: theirs.token })).chats.length, 1);
    const bad = await s.call("POST", "/api/chats", { token: mine.token, json: { action: "delete", ids: "x" } });
    assert.equal(bad.status, 400);
  });
});

describe("settings", () => {
  test("memory and the suggestion switch are kept per user; too long a memory is refused in Russian", async () => {
    const { token } = await seed({ email: "a@b.ru" });
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/settings", { token })), { memory: "", memSuggest: true });
    await s.call("PUT", "/api/settings", { token, json: { memory: "Я маркетолог" } });
    await s.call("PUT", "/api/memory/suggest", { token, json: { off: true } });
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/settings", { token })), {
      memory: "Я маркетолог",
      memSuggest: false,
    });
    const long = await s.call("PUT", "/api/settings", { token, json: { memory: "я".repeat(2001) } });
    assert.equal(long.status, 400);
    assert.match(s.jsonOf(long).error, /2 000/);
    assert.equal((await s.call("GET", "/api/settings")).status, 401);
  });
});
