// Studio sessions at the stand-in: media models answer with results of their kind and keep the
// options as the question's params; voice samples, the prompt helper and the video options.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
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

describe("media answers", () => {
  test("a voice model answers with a playable recording and keeps the options without the mask", async () => {
    const events = await ask({ models: ["gemini-tts"], content: "Привет", chatId: null, media: { voice: "Kore", mask: "x" } });
    const media = events.find((e) => e.e === "media").media;
    assert.equal(media.length, 1);
    assert.equal(media[0].type, "audio");
    assert.deepEqual(Object.keys(media[0].ref).sort(), ["dur", "res", "sound", "task"]);
    assert.equal(events.at(-2).e, "done");
    const file = await s.call("GET", media[0].url, { token });
    assert.equal(file.status, 200);
    assert.equal(file.headers["content-type"], "audio/mpeg");
    // An MP3 frame or an ID3 tag opens the file.
    assert.ok(file.body.subarray(0, 3).toString() === "ID3" || file.body[0] === 0xff);
    const { chatId } = events[0];
    const detail = s.jsonOf(await s.call("GET", `/api/chats/${chatId}`, { token }));
    assert.deepEqual(detail.messages[0].params, { voice: "Kore" });
    assert.equal(s.jsonOf(await s.call("GET", "/api/chats", { token })).chats[0].model_id, "gemini-tts");
  });

  for (const [model, type, ext] of [
    ["nano-banana-2-lite", "image", "png"],
    ["veo-3.1-lite", "video", "webm"],
    ["suno", "audio", "mp3"],
  ]) {
    test(`${model} answers with a ${type}`, async () => {
      const media = (await ask({ models: [model], content: "Кот", media: {} })).find((e) => e.e === "media").media;
      assert.equal(media[0].type, type);
      assert.ok(media[0].url.endsWith("." + ext));
      assert.equal(typeof media[0].ref.task, "string");
    });
  }

  test("a pending answer finishes later; an error answer ends with the error event", async () => {
    const events = await ask({ models: ["gemini-tts"], content: "Это займёт долго", media: { voice: "Kore" } });
    const id = events.find((e) => e.e === "start").id;
    assert.ok(events.some((e) => e.e === "pending" && e.id === id));
    assert.equal(s.jsonOf(await s.call("GET", `/api/messages/${id}`, { token })).status, "pending");
    await sleep(1700);
    const later = s.jsonOf(await s.call("GET", `/api/messages/${id}`, { token }));
    assert.equal(later.status, "done");
    assert.equal(later.media[0].type, "audio");

    await s.call("POST", "/__standin/script", { json: { path: "/api/chat", media: "error" } });
    const failed = await ask({ models: ["gemini-tts"], content: "Привет", media: { voice: "Kore" } });
    assert.match(failed.find((e) => e.e === "error").message, /не справилась/);
  });
});

describe("studio paths", () => {
  test("voice samples need the token and a known voice", async () => {
    const path = "/api/voice-preview?model=elevenlabs-v3&voice=rachel";
    assert.equal((await s.call("GET", path)).status, 401);
    const sample = await s.call("GET", path, { token });
    assert.equal(sample.status, 200);
    assert.equal(sample.headers["content-type"], "audio/mpeg");
    assert.equal((await s.call("GET", "/api/voice-preview?model=elevenlabs-v3&voice=nobody", { token })).status, 404);
    assert.equal((await s.call("GET", "/api/voice-preview?model=suno&voice=rachel", { token })).status, 404);
  });

  test("the prompt helper improves a text and refuses a blank one", async () => {
    const r = await s.call("POST", "/api/assist", { token, json: { task: "image", text: "кот" } });
    assert.match(s.jsonOf(r).text, /^кот, /);
    const blank = await s.call("POST", "/api/assist", { token, json: { task: "image", text: "  " } });
    assert.equal(blank.status, 400);
    assert.equal(s.jsonOf(blank).error, "Сначала опишите идею");
  });

  test("the video options carry the upload limits", async () => {
    const r = s.jsonOf(await s.call("GET", "/api/video/options", { token }));
    assert.deepEqual(r.limits, { maxMb: 2048, maxMin: 180 });
  });
});
