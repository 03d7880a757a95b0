// Saved characters and the media library at the stand-in: the character list with its limits, the
// raw-body upload and the sheet, the library's pages and type filter, and the large photo.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";
import { LIBRARY_PAGE } from "../routes/heroes.mjs";

let s;
let token;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(async () => {
  await s.call("POST", "/__standin/reset");
  token = await s.signIn();
});

const get = async (path, t = token) => s.jsonOf(await s.call("GET", path, { token: t }));

describe("characters", () => {
  test("saved, changed and deleted; a body without pictures is refused by field", async () => {
    const reply = await get("/api/heroes");
    assert.deepEqual(reply.heroes, []);
    assert.equal(reply.login, false);
    assert.ok(reply.styles.includes("3D-мультфильм"));
    assert.equal(reply.voiceModels[0].voices[0].id, "Kore");

    const refused = await s.call("POST", "/api/heroes", { token, json: { name: "Аня", kind: "person", refs: [] } });
    assert.equal(refused.status, 400);
    assert.equal(s.jsonOf(refused).error, "Добавьте фото героя или нарисуйте его");

    const body = { name: " Аня ", kind: "person", refs: ["/a.jpg"], sheet: null, note: "", look: "", voice: { model: "gemini-tts", voice: "Kore" } };
    const { hero } = s.jsonOf(await s.call("POST", "/api/heroes", { token, json: body }));
    assert.equal(hero.name, "Аня");
    const changed = await s.call("PATCH", "/api/heroes", { token, json: { ...body, id: hero.id, name: "Анна" } });
    assert.equal(s.jsonOf(changed).hero.name, "Анна");
    assert.deepEqual((await get("/api/heroes")).heroes.map((h) => h.name), ["Анна"]);
    const gone = await s.call("DELETE", "/api/heroes?id=" + encodeURIComponent(hero.id), { token });
    assert.equal(gone.status, 200);
    assert.deepEqual((await get("/api/heroes")).heroes, []);
  });

  test("a guest sees the sign-in mark and may not save", async () => {
    const guest = s.jsonOf(await s.call("POST", "/__standin/seed", { json: { email: "g@example.org", guest: true } }));
    assert.equal((await get("/api/heroes", guest.token)).login, true);
    const r = await s.call("POST", "/api/heroes", { token: guest.token, json: { name: "Аня", kind: "person", refs: ["/a"] } });
    assert.equal(r.status, 403);
  });

  test("a video upload gives four frames, a photo one, a document an error; the sheet has a look", async () => {
    const up = (name) =>
      s.call("POST", "/api/heroes/upload?name=" + encodeURIComponent(name), {
        token,
        body: Buffer.from("bytes"),
        headers: { "Content-Type": "application/octet-stream" },
      });
    assert.equal(s.jsonOf(await up("clip.MOV")).refs.length, 4);
    const [photo] = s.jsonOf(await up("аня 1.jpg")).refs;
    assert.equal((await s.call("GET", photo, { token })).body.toString(), "bytes");
    const doc = await up("cv.pdf");
    assert.equal(doc.status, 400);
    assert.match(s.jsonOf(doc).error, /Нужно фото/);
    const sheet = s.jsonOf(await s.call("POST", "/api/heroes/sheet", { token, json: { desc: "рыжий кот в плаще", style: "Аниме", note: "" } }));
    assert.match(sheet.url, /^\/api\/media\//);
    assert.equal(sheet.look, "рыжий кот в плаще; стиль: Аниме");
  });
});

describe("library", () => {
  test("items of the user's chats, newest first, by type, in pages linked by next", async () => {
    const pic = (n) => ({ type: "image", url: `/api/media/p${n}.png`, title: `Картинка ${n}` });
    const messages = [];
    for (let n = 0; n < LIBRARY_PAGE + 3; n++) {
      messages.push({ role: "user", content: "кот", created_at: 1000 + n * 10 });
      messages.push({ role: "assistant", content: "", media: [pic(n)], created_at: 1001 + n * 10 });
    }
    messages.push({ role: "user", content: "вот", created_at: 9000, attachments: [{ url: "/api/media/f/cv.pdf", name: "cv.pdf", type: "application/pdf", size: 300 }] });
    const seeded = s.jsonOf(await s.call("POST", "/__standin/seed", { json: { email: "user@example.org", chats: [{ kind: "chat", title: "Коты", messages }] } }));

    const first = await get("/api/library", seeded.token);
    assert.equal(first.items.length, LIBRARY_PAGE);
    assert.equal(first.items[0].type, "file");
    assert.equal(first.items[0].origin, "uploaded");
    assert.equal(first.items[1].title, `Картинка ${LIBRARY_PAGE + 2}`);
    const rest = await get("/api/library?before=" + encodeURIComponent(first.next), seeded.token);
    assert.equal(rest.next, undefined);
    assert.deepEqual(rest.items.map((x) => x.title), ["Картинка 3", "Картинка 2", "Картинка 1", "Картинка 0"]);
    assert.deepEqual((await get("/api/library?type=file", seeded.token)).items.map((x) => x.title), ["cv.pdf"]);
    assert.deepEqual((await get("/api/library?type=video", seeded.token)).items, []);
  });

  test("the large photo is a 4,000 × 3,000 PNG", async () => {
    const r = await s.call("GET", "/api/media/studio/photo.png", { token });
    assert.equal(r.headers["content-type"], "image/png");
    assert.equal(r.body.readUInt32BE(16), 4000);
    assert.equal(r.body.readUInt32BE(20), 3000);
  });
});
