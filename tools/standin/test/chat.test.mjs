// The chat stream's request fields and faults, compaction, memory suggestions and the JSON bodies
// of the request log.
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

const ask = async (json) => s.lines(await s.call("POST", "/api/chat", { token, json }));
const detail = async (chatId) => s.jsonOf(await s.call("GET", `/api/chats/${chatId}`, { token }));

describe("chat requests", () => {
  test("compare mode answers once per model; a retry answers the same question and replaces the answer", async () => {
    const first = await ask({ models: ["gpt-6.1", "gemini-4"], content: "Сравните", attachments: [], rid: "r1" });
    assert.deepEqual(
      first.filter((e) => e.e === "start").map((e) => e.model),
      ["gpt-6.1", "gemini-4"],
    );
    assert.equal(first.filter((e) => e.e === "done").length, 2);
    assert.equal(first.some((e) => e.e === "auto"), false);
    const { chatId, questionId } = first[0];
    const [a1, a2] = first.filter((e) => e.e === "start").map((e) => e.id);

    const retry = await ask({ models: ["gpt-6.1"], content: "", chatId, answerTo: questionId, replace: a1 });
    assert.equal(retry[0].questionId, questionId);
    assert.equal(retry[0].isNew, false);
    const messages = (await detail(chatId)).messages;
    assert.equal(messages.filter((m) => m.role === "user").length, 1);
    assert.equal(messages.some((m) => m.id === a1), false);
    assert.equal(messages.filter((m) => m.role === "assistant").length, 2);

    const merged = await ask({ models: ["gpt-6.1"], content: "", chatId, answerTo: questionId, merge: [a2] });
    const id = merged.find((e) => e.e === "start").id;
    assert.deepEqual((await detail(chatId)).messages.find((m) => m.id === id).params, { merged: true });
  });

  test("a new chat keeps private, assistant and project; a blank question or unknown answerTo is refused", async () => {
    const events = await ask({ models: ["auto"], content: "Тайна", private: true, projectId: "p1" });
    const d = await detail(events[0].chatId);
    assert.equal(d.private, 1);
    assert.deepEqual(d.project, { id: "p1", name: "Проект" });
    const blank = await s.call("POST", "/api/chat", { token, json: { models: ["auto"], content: "  " } });
    assert.deepEqual([blank.status, s.jsonOf(blank)], [400, { error: "Напишите вопрос" }]);
    const unknown = await s.call("POST", "/api/chat", {
      token,
      json: { models: ["auto"], content: "", chatId: events[0].chatId, answerTo: "m999" },
    });
    assert.equal(unknown.status, 404);
  });
});

describe("faults of the chat stream", () => {
  test("cut after start: the reply ends after start, the answer goes on and is followed live to done", async () => {
    await s.call("POST", "/__standin/script", { json: { path: "/api/chat", fault: "cut-after-start" } });
    const r = await s.call("POST", "/api/chat", { token, json: { models: ["auto"], content: "Обрыв" } });
    const events = s.lines(r);
    assert.deepEqual(
      events.map((e) => e.e),
      ["chat", "auto", "start"],
    );
    const live = s.lines(await s.call("GET", `/api/messages/${events[2].id}/live`, { token }));
    const last = live[live.length - 1];
    assert.equal(last.message.status, "done");
    assert.match(last.message.content, /Обрыв/);
  });

  test("a scripted answer text streams in place of the echo and is kept as the answer", async () => {
    const answer = "# Длинный ответ\n\n" + "Абзац текста. ".repeat(20);
    await s.call("POST", "/__standin/script", { json: { path: "/api/chat", answer, pieceDelayMs: 0 } });
    const events = await ask({ models: ["auto"], content: "Коротко" });
    const text = (events) => events.filter((e) => e.e === "text").map((e) => e.t).join("");
    const streamed = text(events);
    assert.equal(streamed, answer);
    const chat = await detail(events[0].chatId);
    assert.equal(chat.messages.at(-1).content, answer);
    // The script was used once: the next question is echoed again.
    const next = await ask({ models: ["auto"], content: "Снова" });
    assert.match(text(next), /Снова/);
  });

  test("a bad line after start, and a slow stream by the script's piece delay", async () => {
    await s.call("POST", "/__standin/script", {
      json: { scripts: [{ path: "/api/chat", fault: "bad-line", pieceDelayMs: 40 }] },
    });
    const t0 = Date.now();
    const r = await s.call("POST", "/api/chat", { token, json: { models: ["auto"], content: "Медленно" } });
    const text = r.body.toString("utf8");
    assert.match(text.split("\n")[3], /^\{это не JSON$/);
    const pieces = text.split("\n").filter((l) => l.includes('"e":"text"')).length;
    assert.ok(Date.now() - t0 >= pieces * 40 * 0.9, "pieces came at the scripted pace");
  });
});

test("a shared chat keeps one read-only link; a private chat is not shared", async () => {
  const events = await ask({ models: ["auto"], content: "Поделюсь" });
  const first = s.jsonOf(await s.call("POST", "/api/share", { token, json: { chatId: events[0].chatId } }));
  assert.match(first.url, /^https:\/\/app\.localhost:\d+\/s\/c\d+$/);
  const again = s.jsonOf(await s.call("POST", "/api/share", { token, json: { chatId: events[0].chatId } }));
  assert.equal(again.url, first.url);
  assert.equal((await detail(events[0].chatId)).share, first.url);
  const hidden = await ask({ models: ["auto"], content: "Тайна", private: true });
  const refused = await s.call("POST", "/api/share", { token, json: { chatId: hidden[0].chatId } });
  assert.equal(refused.status, 400);
});

describe("compaction", () => {
  test("folds the messages since the last marker, with the instructions; nothing to fold is refused", async () => {
    const events = await ask({ models: ["auto"], content: "Первый вопрос" });
    const chatId = events[0].chatId;
    const r = await s.call("POST", `/api/chats/${chatId}/compact`, { token, json: { instructions: "кратко" } });
    const { message } = s.jsonOf(r);
    assert.equal(message.params.compact, true);
    assert.equal(message.params.count, 2);
    assert.ok(message.params.tokensBefore > 0 && message.params.tokensAfter > 0);
    assert.match(message.content, /указания: кратко/);
    const again = await s.call("POST", `/api/chats/${chatId}/compact`, { token, json: {} });
    assert.deepEqual([again.status, s.jsonOf(again).error], [400, "Сжимать пока нечего - сначала поговорите с моделью"]);
  });
});

describe("memory suggestions", () => {
  test("a question that names the user gives a fact, a private chat none; the answer is taken", async () => {
    const named = await ask({ models: ["auto"], content: "Привет, меня зовут Анна" });
    const offer = s.jsonOf(
      await s.call("POST", "/api/memory/suggest", {
        token,
        json: { chatId: named[0].chatId, questionId: named[0].questionId },
      }),
    );
    assert.equal(offer.fact, "Вас зовут Анна");
    const yes = await s.call("POST", "/api/memory/suggest", { token, json: { id: offer.id, yes: true } });
    assert.deepEqual(s.jsonOf(yes), { ok: true });

    const hidden = await ask({ models: ["auto"], content: "меня зовут Борис", private: true });
    const none = await s.call("POST", "/api/memory/suggest", {
      token,
      json: { chatId: hidden[0].chatId, questionId: hidden[0].questionId },
    });
    assert.deepEqual(s.jsonOf(none), {});
    const unknown = await s.call("POST", "/api/memory/suggest", { token, json: { id: "nope", yes: false } });
    assert.equal(unknown.status, 404);

    await s.call("PUT", "/api/memory/suggest", { token, json: { off: true } });
    const off = await s.call("POST", "/api/memory/suggest", {
      token,
      json: { chatId: named[0].chatId, questionId: named[0].questionId },
    });
    assert.deepEqual(s.jsonOf(off), {});
  });
});

test("the request log keeps a JSON body as sent, and no body for other content", async () => {
  const sent = '{"models":["auto"],  "content":"Как дела?","rid":"rabc"}';
  await s.call("POST", "/api/chat", {
    token,
    body: sent,
    headers: { "Content-Type": "application/json; charset=utf-8" },
  });
  await s.call("POST", "/api/upload?name=a.bin", { token, body: Buffer.from([1, 2, 3]) });
  const log = s.jsonOf(await s.call("GET", "/__standin/log")).requests;
  const chat = log.find((e) => e.path === "/api/chat");
  assert.equal(chat.body, sent);
  assert.deepEqual(chat.json, { models: ["auto"], content: "Как дела?", rid: "rabc" });
  const upload = log.find((e) => e.path.startsWith("/api/upload"));
  assert.equal(upload.json, undefined);
  assert.equal(upload.bodySize, 3);
});

describe("message actions", () => {
  test("an answer answered again keeps the earlier one as a variant to switch back to", async () => {
    const first = await ask({ models: ["gpt-6.1"], content: "Вариант" });
    const { chatId, questionId } = first[0];
    const a1 = first.find((e) => e.e === "start").id;
    const retry = await ask({ models: ["gemini-4"], content: "", chatId, answerTo: questionId, replace: a1 });
    const a2 = retry.find((e) => e.e === "start").id;
    assert.deepEqual((await detail(chatId)).alts, { [a2]: { n: 2, total: 2 } });

    const back = s.jsonOf(await s.call("POST", `/api/messages/${a2}/variant`, { token, json: { n: 1 } }));
    assert.deepEqual([back.n, back.total, back.message.id, back.message.model_id], [1, 2, a2, "gpt-6.1"]);
    assert.deepEqual((await detail(chatId)).alts, { [a2]: { n: 1, total: 2 } });
    const bad = await s.call("POST", `/api/messages/${a2}/variant`, { token, json: { n: 3 } });
    assert.equal(bad.status, 400);
    const none = await s.call("POST", `/api/messages/${questionId}/variant`, { token, json: { n: 1 } });
    assert.equal(none.status, 404);
  });

  test("an edited question forks the chat before it; both chats then list the two versions", async () => {
    const first = await ask({ models: ["gpt-6.1"], content: "Первый" });
    const { chatId } = first[0];
    const second = await ask({ models: ["gpt-6.1"], content: "Второй", chatId });
    const q2 = second[0].questionId;
    const fork = s.jsonOf(await s.call("POST", "/api/fork", { token, json: { chatId, messageId: q2 } }));
    assert.deepEqual(fork.attachments, []);
    assert.equal((await detail(fork.chatId)).messages.length, 2);
    const edited = await ask({ models: ["gpt-6.1"], content: "Второй, иначе", chatId: fork.chatId });
    const q2b = edited[0].questionId;
    const versions = { n: 2, total: 2, chats: [chatId, fork.chatId], msgs: [q2, q2b] };
    assert.deepEqual((await detail(fork.chatId)).versions, { [q2b]: versions });
    assert.deepEqual((await detail(chatId)).versions[q2], { ...versions, n: 1 });
    assert.deepEqual((await detail(chatId)).branches, [{ id: chatId }, { id: fork.chatId }]);
  });

  test("an answer is exported as Markdown, CSV behind a byte-order mark, Word or PDF", async () => {
    const events = await ask({ models: ["gpt-6.1"], content: "Экспорт" });
    const id = events.find((e) => e.e === "start").id;
    const md = await s.call("GET", `/api/export/${id}?f=md`, { token });
    assert.equal(md.status, 200);
    assert.match(md.body.toString("utf8"), /^Вы написали: «Экспорт»/);
    const csv = await s.call("GET", `/api/export/${id}?f=csv`, { token });
    assert.deepEqual([...csv.body.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal((await s.call("GET", `/api/export/${id}?f=report-pdf`, { token })).body.subarray(0, 5).toString(), "%PDF-");
    assert.equal((await s.call("GET", `/api/export/${id}?f=docx`, { token })).body.subarray(0, 2).toString(), "PK");
    assert.equal((await s.call("GET", `/api/export/${id}?f=exe`, { token })).status, 400);
  });
});
