// The assistants' service: the catalogue and its HTML page, votes, own assistants with the author
// checks, the avatar limit and the 20 knowledge files.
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

function multipart(name, type, data) {
  const b = "----qelt" + Math.random().toString(16).slice(2);
  const head = `--${b}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`;
  return {
    headers: { "Content-Type": `multipart/form-data; boundary=${b}` },
    body: Buffer.concat([Buffer.from(head), Buffer.from(data), Buffer.from(`\r\n--${b}--\r\n`)]),
  };
}

const form = (over = {}) => ({
  name: "Мой юрист",
  avatar: { kind: "letter", v: "", color: "#B9C3FF" },
  description: "",
  instructions: "Ты юрист.",
  starters: ["Привет"],
  model_id: "auto",
  search: false,
  category: "law",
  visibility: "private",
  ...over,
});

const catalog = async (query = "") =>
  s.jsonOf(await s.call("GET", "/api/assistants/catalog" + query)).assistants;

describe("the catalogue", () => {
  test("is open without sign-in and filters by q, category and sort", async () => {
    const all = await catalog();
    assert.deepEqual(
      all.map((a) => a.uses),
      [112, 22, 21, 11],
    );
    assert.ok(all.every((a) => /^as_[a-z0-9]{8,40}$/.test(a.id)));
    assert.deepEqual(
      (await catalog("?q=" + encodeURIComponent("аренд"))).map((a) => a.name),
      ["Юрист по аренде"],
    );
    assert.deepEqual(
      (await catalog("?category=study")).map((a) => a.name),
      ["Репетитор по английскому"],
    );
    assert.equal((await catalog("?sort=rating"))[0].name, "Репетитор по английскому");
  });

  test("the HTML page has the rows with their meta, a bad-address row and an image avatar", async () => {
    const r = await s.call("GET", "/assistants?c=law", { headers: { Accept: "text/html" } });
    assert.equal(r.status, 200);
    assert.match(r.headers["content-type"], /^text\/html/);
    const html = r.body.toString("utf8");
    assert.match(html, /<a class="ac-row" href="\/assistants\/as_\d{8}">/);
    assert.match(html, /<span>21 чат<\/span><span>75% нравится<\/span>/);
    assert.match(html, /href="javascript:/);
    assert.doesNotMatch(html, /Помощник по Excel/);
    const all = (await s.call("GET", "/assistants")).body.toString("utf8");
    assert.match(all, /<img src="\/api\/media\/assistants\/excel.png"/);
    const png = await s.call("GET", "/api/media/assistants/excel.png");
    assert.equal(png.status, 200);
  });
});

describe("own assistants", () => {
  test("create, list, open as author and as someone else, save, delete", async () => {
    const { id } = s.jsonOf(await s.call("POST", "/api/assistants", { token, json: form() }));
    assert.match(id, /^as_[a-z0-9]{8,40}$/);
    const [own] = s.jsonOf(await s.call("GET", "/api/assistants", { token })).assistants;
    assert.equal(own.files, 0);
    assert.equal(own.own, true);

    const other = await s.signIn("other@example.org");
    assert.equal((await s.call("GET", `/api/assistants/${id}`, { token: other })).status, 404);
    const saved = s.jsonOf(
      await s.call("PATCH", `/api/assistants/${id}`, { token, json: form({ visibility: "link" }) }),
    );
    assert.equal(saved.flags.length, 0);
    const seen = s.jsonOf(await s.call("GET", `/api/assistants/${id}`, { token: other }));
    assert.equal(seen.own, false);
    assert.equal(seen.instructions, undefined);
    const refused = await s.call("PATCH", `/api/assistants/${id}`, { token: other, json: form() });
    assert.equal(refused.status, 403);
    assert.equal(s.jsonOf(refused).error, "Править может только автор");

    const rejected = s.jsonOf(
      await s.call("PATCH", `/api/assistants/${id}`, {
        token,
        json: form({ visibility: "public", instructions: "Ставки на спорт" }),
      }),
    );
    assert.equal(rejected.status, "rejected");
    assert.equal(rejected.flags.length, 1);

    assert.equal((await s.call("DELETE", `/api/assistants/${id}`, { token: other })).status, 403);
    assert.equal((await s.call("DELETE", `/api/assistants/${id}`, { token })).status, 200);
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/assistants", { token })).assistants, []);
  });

  test("a guest is asked to sign in, with needLogin", async () => {
    const guest = s.jsonOf(
      await s.call("POST", "/__standin/seed", { json: { email: "g@example.org", guest: true } }),
    ).token;
    for (const [method, path, json] of [
      ["GET", "/api/assistants"],
      ["POST", "/api/assistants", form()],
      ["POST", `/api/assistants/${(await catalog())[0].id}/vote`, { vote: 1 }],
    ]) {
      const r = await s.call(method, path, { token: guest, json });
      assert.equal(r.status, 401, path);
      assert.equal(s.jsonOf(r).needLogin, true);
    }
  });

  test("votes: 1, taken back with 0, and never on one's own", async () => {
    const [top] = await catalog();
    const up = s.jsonOf(await s.call("POST", `/api/assistants/${top.id}/vote`, { token, json: { vote: 1 } }));
    assert.deepEqual(up, { up: 41, down: 4, mine: 1 });
    const back = s.jsonOf(await s.call("POST", `/api/assistants/${top.id}/vote`, { token, json: { vote: 0 } }));
    assert.deepEqual(back, { up: 40, down: 4, mine: 0 });
    const { id } = s.jsonOf(await s.call("POST", "/api/assistants", { token, json: form() }));
    assert.equal((await s.call("POST", `/api/assistants/${id}/vote`, { token, json: { vote: 1 } })).status, 400);
  });

  test("an avatar over 2 MB is refused; the 21st knowledge file is refused", async () => {
    const big = multipart("a.png", "image/png", Buffer.alloc(2 * 1024 * 1024 + 1));
    assert.equal((await s.call("POST", "/api/assistants/avatar", { token, ...big })).status, 413);
    const small = multipart("a.png", "image/png", Buffer.alloc(100));
    const { url } = s.jsonOf(await s.call("POST", "/api/assistants/avatar", { token, ...small }));
    assert.equal((await s.call("GET", url)).status, 200);

    const { id } = s.jsonOf(await s.call("POST", "/api/assistants", { token, json: form() }));
    for (let i = 0; i < 20; i++) {
      const r = await s.call("POST", `/api/assistants/${id}/files`, { token, ...multipart(`f${i}.txt`, "text/plain", "привет") });
      assert.equal(r.status, 200);
    }
    const extra = await s.call("POST", `/api/assistants/${id}/files`, { token, ...multipart("x.txt", "text/plain", "x") });
    assert.equal(extra.status, 400);
    const { files } = s.jsonOf(await s.call("GET", `/api/assistants/${id}`, { token }));
    assert.equal(files.length, 20);
    assert.equal(files[0].chars, 6);
    const gone = await s.call("DELETE", `/api/assistants/${id}/files?file=${files[0].id}`, { token });
    assert.equal(gone.status, 200);
  });
});
