// The director at the stand-in: a draft with its script, the steps a started film goes through,
// the faults a test asks for, re-voicing and reshooting, and who may see a film.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { startTestStandin } from "./client.mjs";
import { createDirectorDraft } from "../routes/director.mjs";

let s;
let token;
before(async () => (s = await startTestStandin()));
after(() => s?.stop());
beforeEach(async () => {
  await s.call("POST", "/__standin/reset");
  token = await s.signIn();
});

const call = async (method, path, json, t = token) => {
  const r = await s.call(method, path, { token: t, json });
  return { status: r.status, ...s.jsonOf(r) };
};
const draft = async (opts = {}) =>
  (await call("POST", "/api/tools/director", { opts: { idea: "Утро в кофейне, бариста и первая чашка", ...opts } })).job;
const act = (id, body) => call("POST", "/api/tools/director/" + id, body);
/** GETs the film until its stage is `stage` (or it stops), returning every stage seen. */
async function follow(id) {
  const seen = [];
  for (let i = 0; i < 60; i++) {
    const { job } = await call("GET", "/api/tools/director/" + id);
    seen.push(job.stage);
    if (job.status === "done" || job.status === "error") return { job, seen };
  }
  throw new Error("the film never stopped");
}
const film = (spec) => s.call("POST", "/__standin/script", { json: { method: "POST", path: "/api/tools/director*", times: 0, film: spec } });

describe("director", () => {
  test("a draft has a script by the duration; a short idea is refused", async () => {
    const short = await call("POST", "/api/tools/director", { opts: { idea: "коротко" } });
    assert.equal(short.status, 400);
    const job = await draft({ duration: 35 });
    assert.equal(job.status, "draft");
    assert.equal(job.script.scenes.length, 6);
    assert.equal(job.opts.duration, 35);
    assert.equal((await draft({ duration: 90 })).script.scenes.length, 15);
    const { jobs } = await call("GET", "/api/tools/director");
    assert.equal(jobs.length, 2);
    assert.equal(jobs[0].userId, undefined);
  });

  test("update keeps the edited script and answers the estimate; a bad script is refused", async () => {
    const job = await draft();
    const script = { ...job.script, scenes: job.script.scenes.slice(0, 2).map((sc) => ({ ...sc, dur: 6.5 })) };
    const r = await act(job.id, { action: "update", script, opts: job.opts });
    assert.equal(r.quote.total, 13);
    assert.equal(r.job.script.scenes.length, 2);
    const bad = await act(job.id, { action: "update", script: { ...script, scenes: [] }, opts: job.opts });
    assert.equal(bad.status, 400);
    assert.equal(bad.error, "Сцен должно быть от 1 до 15");
  });

  test("a started film shoots, voices, scores and edits, one step per GET", async () => {
    const job = await draft({ duration: 20, music: true });
    const started = await act(job.id, { action: "start", script: job.script, opts: job.opts });
    assert.equal(started.job.status, "queued");
    const { job: done, seen } = await follow(job.id);
    assert.deepEqual(seen, ["scenes:1/3", "scenes:2/3", "scenes:3/3", "voice:1/3", "voice:2/3", "voice:3/3", "music", "render", "done"]);
    assert.equal(done.result.video, "/api/media/studio/clip5.webm");
    assert.deepEqual(done.result.noVoice, []);
    assert.ok(done.scenes.every((sc) => sc.st === "done"));
  });

  test("faults asked for by a script: lines without voice, a backup voice, scenes not shot", async () => {
    await film({ noVoice: [2, 4], backupVoice: [3], partial: 1, steps: 50 });
    const job = await draft({ duration: 30 });
    await act(job.id, { action: "start", script: job.script, opts: job.opts });
    const { job: done } = await follow(job.id);
    assert.deepEqual(done.result.noVoice, [2, 4]);
    assert.deepEqual(done.result.backupVoice, [3]);
    assert.equal(done.result.partial, 1);
    assert.equal(done.scenes.at(-1).st, "error");

    const revoice = await act(job.id, { action: "revoice", scenes: [1, 3] });
    assert.equal(revoice.job.redoMode, "voice");
    assert.deepEqual(revoice.job.redo, [1, 3]);
    const { job: again, seen } = await follow(job.id);
    assert.deepEqual(again.result.noVoice, []);
    assert.equal(seen[0], "done"); // 50 steps a GET: straight to the end
  });

  test("cancel ends in Отменено.; redo patches one scene; a running film cannot be removed", async () => {
    const job = await draft();
    await act(job.id, { action: "start", script: job.script, opts: job.opts });
    assert.equal((await call("DELETE", "/api/tools/director/" + job.id)).status, 409);
    await act(job.id, { action: "cancel" });
    const { job: cancelled } = await follow(job.id);
    assert.equal(cancelled.error, "Отменено.");

    const other = await draft({ duration: 15 });
    await act(other.id, { action: "start", script: other.script, opts: other.opts });
    await follow(other.id);
    const redo = await act(other.id, { action: "redo", scenes: [1], patch: { 1: { visual: "Крупный план чашки" } } });
    assert.deepEqual(redo.job.redo, [1]);
    assert.equal(redo.job.scenes[1].st, "waiting");
    assert.equal(redo.job.script.scenes[1].visual, "Крупный план чашки");
    const { seen } = await follow(other.id);
    assert.deepEqual(seen, ["scenes:1/1", "render", "done"]);
    assert.equal((await call("DELETE", "/api/tools/director/" + other.id)).status, 200);
  });

  test("a film is its owner's only; unknown and unsafe ids are not found", async () => {
    const job = await draft();
    const stranger = await s.signIn("other@example.org");
    assert.equal((await call("GET", "/api/tools/director/" + job.id, undefined, stranger)).status, 403);
    assert.equal((await call("GET", "/api/tools/director/dj999")).status, 404);
    assert.equal((await call("GET", "/api/tools/director/a%20b")).status, 404);
  });

  test("the series route's entry makes a draft in the owner's list", async () => {
    // A direct call, as the series route makes it for an episode.
    const made = createDirectorDraft({ seq: 0, now: () => 5 }, { idea: "Серия 1: знакомство", opts: { duration: 15 }, userId: "u1" });
    assert.equal(made.status, "draft");
    assert.equal(made.userId, "u1");
    assert.equal(made.script.scenes.length, 3);
  });
});
