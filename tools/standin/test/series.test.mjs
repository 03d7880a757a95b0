// Mini-series and the director's own voices at the stand-in: whose series may be read, which ids
// reach the store, an episode's director film, and the voice upload's checked query.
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

const make = async (t = token, body = { idea: "Кот-детектив расследует пропажи в кофейне" }) =>
  s.jsonOf(await s.call("POST", "/api/tools/series", { token: t, json: body })).series;

describe("series", () => {
  test("a series is its owner's only; ids outside the safe pattern are never looked up", async () => {
    const series = await make();
    assert.equal(series.episodes.length, 5);
    assert.equal("userId" in series, false);
    const other = await s.signIn("other@example.org");
    const cases = [
      [other, "/api/tools/series/" + series.id, 403],
      [token, "/api/tools/series/" + series.id, 200],
      [token, "/api/tools/series/..%2F" + series.id, 404],
      [token, "/api/tools/series/ser%20x", 404],
    ];
    for (const [t, path, status] of cases) {
      assert.equal((await s.call("GET", path, { token: t })).status, status, path);
    }
    assert.deepEqual(s.jsonOf(await s.call("GET", "/api/tools/series", { token: other })).series, []);
    const refused = await s.call("POST", "/api/tools/series", { token, json: { idea: "Кот-детектив и" } });
    assert.equal(refused.status, 400);
  });

  test("an episode becomes a director draft that the series then shows", async () => {
    const series = await make();
    const path = "/api/tools/series/" + series.id;
    const { job } = s.jsonOf(await s.call("POST", path, { token, json: { action: "episode", n: 2 } }));
    assert.equal(job.status, "draft");
    assert.match(job.opts.idea, /Серия 2/);
    const films = s.jsonOf(await s.call("GET", "/api/tools/director", { token })).jobs;
    assert.deepEqual(
      films.map((f) => f.id),
      [job.id],
    );
    const again = s.jsonOf(await s.call("GET", path, { token })).series;
    assert.deepEqual(
      [again.episodes[1].job, again.episodes[1].status],
      [job.id, "draft"],
    );
    const twice = await s.call("POST", path, { token, json: { action: "episode", n: 2 } });
    assert.equal(twice.status, 409);
    const patched = await s.call("PATCH", path, { token, json: { episodes: [{ n: 2, synopsis: "Другое" }] } });
    assert.equal(patched.status, 409);
  });
});

describe("own voices", () => {
  test("the upload's query is checked and its label kept whole", async () => {
    const q = new URLSearchParams({ name: "voice.webm", gender: "f", label: "a&src=x", src: "mic" });
    const made = await s.call("POST", "/api/tools/director/voice?" + q, { token, body: Buffer.alloc(64, 1) });
    assert.equal(made.status, 200);
    const { voice } = s.jsonOf(made);
    assert.equal(voice.name, "a&src=x");
    const bad = new URLSearchParams({ name: "voice.exe", gender: "f", label: "", src: "mic" });
    assert.equal((await s.call("POST", "/api/tools/director/voice?" + bad, { token, body: Buffer.alloc(8) })).status, 400);
    const list = s.jsonOf(await s.call("GET", "/api/tools/director/voice", { token }));
    assert.deepEqual(
      [list.voices.map((v) => v.id), list.minSec, list.maxSec],
      [[voice.id], 10, 300],
    );
    const gone = await s.call("DELETE", "/api/tools/director/voice?id=" + encodeURIComponent(voice.id), { token });
    assert.equal(gone.status, 200);
  });
});
