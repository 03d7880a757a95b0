// The site routes against seeded site chats: versions saved by hand, draft links, drawn pictures,
// and the scripted refusals the pages show.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";
import { startTestStandin } from "./client.mjs";

let s;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(() => s.call("POST", "/__standin/reset"));

const page = "<!DOCTYPE html>\n<h1>Кофе</h1>";

async function seedSite(email = "site@example.org") {
  const seeded = s.jsonOf(
    await s.call("POST", "/__standin/seed", {
      json: {
        email,
        chats: [
          {
            title: "Кофейня",
            messages: [
              { role: "user", content: "Сайт кофейни" },
              { role: "assistant", content: "Готово:\n```html index.html\n" + page + "\n```" },
            ],
          },
        ],
      },
    }),
  );
  return { token: seeded.token, chatId: seeded.chats[0].id };
}

describe("site routes", () => {
  test("the seed hook makes a site chat that the user reads back", async () => {
    const { token, chatId } = await seedSite();
    const chat = s.jsonOf(await s.call("GET", "/api/chats/" + chatId, { token }));
    assert.equal(chat.title, "Кофейня");
    assert.deepEqual(
      chat.messages.map((m) => [m.role, m.status]),
      [
        ["user", "done"],
        ["assistant", "done"],
      ],
    );
    const list = s.jsonOf(await s.call("GET", "/api/chats", { token })).chats;
    assert.equal(list[0].kind, "site");
    assert.equal((await s.call("POST", "/__standin/seed", { json: { chats: [{ messages: [{ role: "x" }] }] } })).status, 400);
  });

  test("a turn with site: true makes a site chat whose answer holds the site's files", async () => {
    const { token } = await seedSite();
    await s.call("POST", "/__standin/config", { json: { pieceDelayMs: 0 } });
    const events = s.lines(
      await s.call("POST", "/api/chat", { token, json: { models: ["auto"], content: "Кофейня <Зерно>", site: true } }),
    );
    const { chatId } = events.find((e) => e.e === "chat");
    const chat = s.jsonOf(await s.call("GET", "/api/chats/" + chatId, { token }));
    const answer = chat.messages.at(-1).content;
    assert.match(answer, /```html index\.html\n<!DOCTYPE html>[\s\S]*<h1>Кофейня &#60;Зерно&#62;<\/h1>[\s\S]*\n```/);
    assert.match(answer, /```css style\.css\n/);
    const list = s.jsonOf(await s.call("GET", "/api/chats", { token })).chats;
    assert.equal(list.find((c) => c.id === chatId).kind, "site");
  });

  test("an edit is stored as a marked question and an answer with the files fenced whole", async () => {
    const { token, chatId } = await seedSite();
    const readme = "Запуск:\n```\nnpm start\n```";
    const reply = s.jsonOf(
      await s.call("POST", "/api/sites/edit", {
        token,
        json: {
          chatId,
          note: "Правка вручную: главная, изменений 1",
          files: [
            { path: "index.html", content: "<h1>Чай</h1>" },
            { path: "README.md", content: readme },
          ],
          attachments: [{ name: "img/foto-1.jpg", type: "image/jpeg", url: "/api/media/f1/a.jpg", size: 3 }],
        },
      }),
    );
    const [question, answer] = reply.messages;
    assert.equal(question.content, "✎ Правка вручную: главная, изменений 1");
    assert.equal(question.attachments[0].name, "img/foto-1.jpg");
    assert.equal(answer.role, "assistant");
    assert.equal(answer.content, "```html index.html\n<h1>Чай</h1>\n```\n\n````md README.md\n" + readme + "\n````");
    const chat = s.jsonOf(await s.call("GET", "/api/chats/" + chatId, { token }));
    assert.equal(chat.messages.length, 4);

    for (const files of [[], [{ path: "../x.html", content: "" }], [{ path: "/etc/x.conf", content: "" }]]) {
      const refused = await s.call("POST", "/api/sites/edit", { token, json: { chatId, files, note: "x" } });
      assert.equal(refused.status, 400);
    }
    const other = (await seedSite("other@example.org")).token;
    assert.equal((await s.call("POST", "/api/sites/edit", { token: other, json: { chatId, files: [] } })).status, 404);
  });

  test("a draft link is an https page of the service host, not the app host, with the saved files", async () => {
    const { token, chatId } = await seedSite();
    const { url } = s.jsonOf(await s.call("POST", "/api/sites/preview", { token, json: { chatId, page: "" } }));
    const draft = new URL(url);
    assert.equal(draft.protocol, "https:");
    assert.equal(draft.hostname, "localhost");
    const served = await s.call("GET", draft.pathname, { host: "localhost" });
    assert.equal(served.status, 200);
    assert.match(served.headers["content-type"], /^text\/html/);
    assert.equal(served.body.toString("utf8"), page);
    const missing = await s.call("GET", draft.pathname.replace("index.html", "about.html"));
    assert.equal(missing.status, 404);
  });

  test("pictures: availability, a drawn picture at the ratio's size, and its file", async () => {
    const { token, chatId } = await seedSite();
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/sites/image?chatId=" + chatId, { token })), { ok: true });
    const pic = s.jsonOf(
      await s.call("POST", "/api/sites/image", { token, json: { chatId, prompt: "уютный зал", ratio: "4:3" } }),
    );
    assert.equal(pic.w / pic.h, 4 / 3);
    assert.match(pic.name, /^img\/ai-f\d+\.svg$/);
    const file = await s.call("GET", pic.url, { token });
    assert.equal(file.headers["content-type"], "image/svg+xml");
    assert.equal(file.body.length, pic.size);
    const short = await s.call("POST", "/api/sites/image", { token, json: { chatId, prompt: " a ", ratio: "4:3" } });
    assert.equal(short.status, 400);
  });

  test("each route answers a scripted 422 with its error", async () => {
    const { token, chatId } = await seedSite();
    const routes = [
      ["POST", "/api/sites/edit", { chatId, files: [{ path: "a.html", content: "" }], note: "x" }],
      ["POST", "/api/sites/preview", { chatId, page: "" }],
      ["GET", "/api/sites/image", undefined],
      ["POST", "/api/sites/image", { chatId, prompt: "зал", ratio: "1:1" }],
    ];
    for (const [method, path, json] of routes) {
      await s.call("POST", "/__standin/script", { json: { method, path, status: 422, body: { error: "Лимит" } } });
      const r = await s.call(method, path + (json ? "" : "?chatId=" + chatId), { token, json });
      assert.equal(r.status, 422, path);
      assert.deepEqual(s.jsonOf(r), { error: "Лимит" });
    }
  });
});

describe("site turns, settings and the published site", () => {
  async function turn(token, json) {
    await s.call("POST", "/__standin/config", { json: { pieceDelayMs: 0 } });
    return s.lines(await s.call("POST", "/api/chat", { token, json: { models: ["claude-sonnet-5.5"], site: true, ...json } }));
  }
  const stored = async (token, chatId) => s.jsonOf(await s.call("GET", "/api/chats/" + chatId, { token })).messages;

  test("pictures, photos and a cut answer stream their events and are stored as the pages saw them", async () => {
    const { token } = await seedSite();
    const photo = { name: "image.png", type: "image/png", url: "/api/media/echo.png", size: 70 };
    const events = await turn(token, { content: "Кафе с картинками", attachments: [photo], chatId: null });
    const { chatId, questionId } = events.find((e) => e.e === "chat");
    const kinds = events.map((e) => e.e + (e.phase ? ":" + e.phase : ""));
    assert.deepEqual(
      kinds.filter((k) => k !== "text"),
      ["chat", "start", "siteatts", "siteimg:start", "siteimg:progress", "siteimg:progress", "siteimg:done", "files", "done", "title"],
    );
    const files = events.find((e) => e.e === "files");
    const [question, answer] = await stored(token, chatId);
    assert.equal(question.id, questionId);
    assert.equal(question.attachments[0].name, "img/image.png");
    assert.equal(answer.content, files.content);
    assert.match(answer.content, /<img src="img\/image\.png"/);
    assert.match(answer.content, /data-gen-done="уютный зал"/);

    const cut = await turn(token, { content: "Сайт, который оборвётся", chatId });
    assert.ok(cut.some((e) => e.e === "truncated"));
    assert.match((await stored(token, chatId)).at(-1).content, /```css style\.css\n[^`]*$/);
    assert.deepEqual((await stored(token, chatId)).at(-1).params, { cut: true });
    await turn(token, { content: "Продолжи ровно с того места", chatId });
    assert.match((await stored(token, chatId)).at(-1).content, /```css style\.css\n:root\{[\s\S]*\n```$/);
  });

  test("settings: business data and theme are written into the files as a new version, bad values never", async () => {
    const { token } = await seedSite();
    const { chatId } = (await turn(token, { content: "Кафе", chatId: null })).find((e) => e.e === "chat");
    const read = async () => s.jsonOf(await s.call("GET", "/api/sites/settings?chatId=" + chatId, { token }));
    assert.deepEqual((await read()).slots, { biz: true, theme: true, leads: true });

    const biz = s.jsonOf(
      await s.call("POST", "/api/sites/settings", {
        token,
        json: { chatId, patch: { biz: { phone: "+7 <999>" }, services: [{ name: "Чай", price: "90 ₽", note: "" }] }, apply: "biz" },
      }),
    );
    assert.equal(biz.bizHits, true);
    assert.deepEqual(biz.changed, ["index.html"]);
    assert.equal(biz.messages[0].content, "✎ Данные бизнеса на сайте");
    assert.match(biz.messages[1].content, /<span data-biz="phone">\+7 &#60;999&#62;<\/span>/);
    assert.match(biz.messages[1].content, /<span data-biz-f="name">Чай<\/span>/);
    assert.doesNotMatch(biz.messages[1].content, /Эспрессо/);
    const again = s.jsonOf(await s.call("POST", "/api/sites/settings", { token, json: { chatId, patch: {}, apply: "biz" } }));
    assert.deepEqual([again.changed, again.messages], [[], []]);

    const theme = s.jsonOf(
      await s.call("POST", "/api/sites/settings", {
        token,
        json: { chatId, patch: { theme: { bg: "red;}body{x", accent: "#D4F36B", fontHead: "Lora" } }, apply: "theme" },
      }),
    );
    assert.equal(theme.themeHits, true);
    const css = theme.messages[1].content;
    assert.match(css, /--c-accent:#D4F36B;/);
    assert.match(css, /--c-bg:#FBF6EF;/);
    assert.match(css, /--font-head:"Lora", Georgia, serif;/);
    assert.doesNotMatch(css, /body\{x/);
    assert.equal((await read()).settings.theme.bg, "red;}body{x");
  });

  test("the published site: meta, host polling until live, republish and restore", async () => {
    const { token, chatId } = await seedSite();
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/sites?chat=none", { token })), {
      site: null,
      soon: false,
      domain: "site.localhost",
      buyDomains: true,
    });
    const { site } = s.jsonOf(
      await s.call("POST", "/__standin/sites", { json: { chatId, name: "kofe", status: "off", hosts: [{ status: "cert" }], unread: 2 } }),
    );
    const meta = s.jsonOf(await s.call("GET", "/api/sites?chat=" + chatId, { token }));
    assert.equal(meta.site.hosts[0].host, "kofe.site.localhost");
    assert.equal(meta.site.hosts[0].status, "cert");
    assert.equal(s.jsonOf(await s.call("GET", "/api/sites/leads?chatId=" + chatId, { token })).unread, 2);
    await s.call("POST", "/__standin/sites/live", { json: { id: site.id } });
    assert.equal(s.jsonOf(await s.call("GET", "/api/sites/" + site.id, { token })).site.hosts[0].status, "live");
    const restored = s.jsonOf(await s.call("POST", "/api/sites/" + site.id, { token, json: { action: "restore" } }));
    assert.equal(restored.site.status, "live");
    assert.equal((await s.call("POST", "/api/sites/" + site.id, { token, json: { action: "x" } })).status, 400);
    const other = (await seedSite("other@example.org")).token;
    assert.equal((await s.call("GET", "/api/sites/" + site.id, { token: other })).status, 404);
  });

  // The RGBA pixel at (x, y) of a 64 x 64 icon PNG of the stand-in (one IDAT, filter 0 rows).
  function pixelOf(png, x, y) {
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    const len = png.readUInt32BE(33);
    assert.equal(png.subarray(37, 41).toString("latin1"), "IDAT");
    const raw = inflateSync(png.subarray(41, 41 + len));
    const p = y * (64 * 4 + 1) + 1 + x * 4;
    return [...raw.subarray(p, p + 4)];
  }

  function multipart(name, type, data) {
    const boundary = "----qelt-test";
    const head = `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`;
    return {
      body: Buffer.concat([Buffer.from(head), data, Buffer.from(`\r\n--${boundary}--\r\n`)]),
      headers: { "Content-Type": "multipart/form-data; boundary=" + boundary },
    };
  }

  test("the icon: the title's letter by default, a drawn letter icon, an uploaded picture, and reset", async () => {
    const { token, chatId } = await seedSite();
    const path = "/api/sites/icon?chatId=" + chatId;
    const info = async () => s.jsonOf(await s.call("GET", path + "&format=json", { token }));
    const first = await info();
    assert.deepEqual([first.spec, first.custom], [null, false]);
    assert.ok(first.colors.includes("#D4F36B") && first.colors.includes("#F5F0E8"));
    const plain = await s.call("GET", path + "&v=0", { token });
    assert.equal(plain.headers["content-type"], "image/png");
    // A rounded icon leaves its corner clear and fills its middle row's edge.
    assert.equal(pixelOf(plain.body, 0, 0)[3], 0);
    assert.deepEqual(pixelOf(plain.body, 1, 32), [0x12, 0x12, 0x12, 255]);

    const letter = { text: "Я", bg: "#f5f0e8", fg: "#121212", shape: "square" };
    const saved = s.jsonOf(await s.call("POST", path, { token, json: letter }));
    assert.deepEqual(saved.spec, { kind: "letter", text: "Я", bg: "#F5F0E8", fg: "#121212", shape: "square" });
    const drawn = (await s.call("GET", path + "&v=1", { token })).body;
    assert.deepEqual(pixelOf(drawn, 0, 0), [0xf5, 0xf0, 0xe8, 255]);
    const inked = [];
    for (let y = 0; y < 64; y++) for (let x = 0; x < 64; x++) if (pixelOf(drawn, x, y)[0] === 0x12) inked.push(x);
    assert.ok(inked.length > 100, "the letter is drawn in the letter colour");

    for (const bad of [{ ...letter, text: "  " }, { ...letter, text: "abc" }, { ...letter, bg: "red" }, { ...letter, shape: "star" }])
      assert.equal((await s.call("POST", path, { token, json: bad })).status, 400, JSON.stringify(bad));

    const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>');
    const up = await s.call("POST", path, { token, ...multipart("logo.svg", "image/svg+xml", svg) });
    assert.equal(up.status, 200);
    assert.deepEqual([s.jsonOf(up).spec, s.jsonOf(up).custom], [null, true]);
    const served = await s.call("GET", path + "&v=2", { token });
    assert.deepEqual([served.headers["content-type"], served.body.toString()], ["image/svg+xml", svg.toString()]);
    const refused = await s.call("POST", path, { token, ...multipart("notes.txt", "text/plain", Buffer.from("x")) });
    assert.equal(refused.status, 415);

    assert.equal(s.jsonOf(await s.call("DELETE", path, { token })).custom, false);
    assert.equal((await info()).custom, false);
    const other = (await seedSite("other@example.org")).token;
    assert.equal((await s.call("GET", path + "&format=json", { token: other })).status, 404);
  });

  test("the link preview picture is a PNG of the chat's owner only", async () => {
    const { token, chatId } = await seedSite();
    const og = await s.call("GET", "/api/sites/og?chatId=" + chatId + "&v=0", { token });
    assert.equal(og.headers["content-type"], "image/png");
    assert.equal(og.body.readUInt32BE(16), 1200);
    const other = (await seedSite("other@example.org")).token;
    assert.equal((await s.call("GET", "/api/sites/og?chatId=" + chatId, { token: other })).status, 404);
  });
});
