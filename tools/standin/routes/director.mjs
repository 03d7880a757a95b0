// The director: films made from an idea (/api/tools/director). Writing a film gives a draft with a
// script of scenes; starting it moves the film one step per GET of it (queued, "scenes:i/n",
// "voice:i/n", "music", "render", done), so a page that polls sees it run. A finished film can be
// reshot scene by scene, re-voiced or reshot as a whole.
//
// Tests shape a film with a script on the director's POSTs that carries `film` (test mode only):
//   noVoice [numbers]      1-based scenes whose line ends up without a voice
//   backupVoice [numbers]  scenes voiced with a backup voice
//   partial n              the last n scenes could not be shot
//   fail "text"            the film fails with this error instead of finishing
//   steps n                steps taken per GET (a test that only wants the end result)
// A draft keeps what the last such POST asked for; the faults apply to its first finish only, the
// steps to every run.
//
// NB: /api/tools/director/voice, /heroes and /hero belong to other modules, which are registered
// before this one; an id here must also match the safe id pattern.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";

const SAFE_ID = /^[A-Za-z0-9_-]{1,80}$/;
const FORMATS = ["9:16", "16:9", "1:1"];
const CAMERAS = ["", "static", "push", "pull", "pan", "orbit", "drone", "handheld"];
const CLIP = "/api/media/studio/clip5.webm";
const POSTER = "/api/media/studio/picture.png";
const CANCELLED = "Отменено.";
const SECONDS_PER_STEP = 20;

/** The options a film starts from; a request's options are laid over them field by field. */
export const DIRECTOR_DEFAULTS = {
  idea: "",
  duration: 30,
  format: "9:16",
  style: "",
  voiceover: true,
  music: true,
  subs: true,
  subStyle: "classic",
  subMode: "word",
  subPos: "bottom",
  caps: false,
  model: "grok-imagine-1.5",
  resolution: null,
  voiceModel: "elevenlabs-turbo",
  voice: null,
  myVoice: null,
  continuity: false,
  lipsync: false,
  brand: true,
  cast: null,
  hero: null,
  myHero: null,
};

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));
const list = (v) => (Array.isArray(v) ? v : []);
const numbers = (v) => list(v).filter((n) => Number.isInteger(n) && n > 0);

function directorOf(store) {
  store.director ??= { jobs: [], inner: new Map() };
  return store.director;
}

/** The options of a request: known fields only, each checked, the rest from the defaults. */
export function directorOpts(given) {
  const opts = { ...DIRECTOR_DEFAULTS };
  if (!given || typeof given !== "object") return opts;
  for (const k of Object.keys(opts)) if (k in given) opts[k] = given[k];
  opts.idea = String(opts.idea ?? "").slice(0, 2000);
  const d = Number(opts.duration);
  opts.duration = Number.isFinite(d) ? clamp(Math.round(d / 5) * 5, 15, 90) : 30;
  if (!FORMATS.includes(opts.format)) opts.format = "9:16";
  opts.style = String(opts.style ?? "").slice(0, 200);
  opts.cast = Array.isArray(opts.cast) ? opts.cast.slice(0, 3) : null;
  return opts;
}

/** The film's characters: the cast, else a single unsaved character. */
const castSize = (opts) => (opts.cast?.length ? opts.cast.length : opts.hero ? 1 : 0);

/** A script written from the idea: about one scene per 6 seconds, 1 to 15 of them. */
export function writeScript(opts, note = "") {
  const idea = opts.idea.trim().replace(/\s+/g, " ");
  const n = clamp(Math.round(opts.duration / 6), 1, 15);
  const dur = clamp(Math.round((opts.duration / n) * 2) / 2, 4, 10);
  const cast = castSize(opts);
  const title = Array.from(idea.split(/[.!?\n]/)[0] || "Ролик").slice(0, 70).join("").trim() || "Ролик";
  const scenes = [];
  for (let i = 0; i < n; i++) {
    const who = cast > 0 ? [i % cast] : [];
    scenes.push({
      dur,
      camera: CAMERAS[(i % (CAMERAS.length - 1)) + 1],
      visual: `Кадр ${i + 1}: ${idea}${note ? ` (${note})` : ""}`.slice(0, 1500),
      text: i === 0 ? title.slice(0, 60) : "",
      voice: opts.voiceover ? `Реплика диктора к сцене ${i + 1}.` : "",
      hero: who.length > 0,
      who,
      speaker: null,
    });
  }
  return { title, music: "warm acoustic pop, uplifting, medium tempo, no vocals", scenes };
}

/** A script from a page: 1 to 15 scenes, each field checked; a 400 with the reason otherwise. */
function scriptOf(given, fallback) {
  if (given === undefined || given === null) return fallback;
  if (typeof given !== "object" || !Array.isArray(given.scenes)) throw new HttpError(400, "Нет сценария");
  if (given.scenes.length < 1 || given.scenes.length > 15) throw new HttpError(400, "Сцен должно быть от 1 до 15");
  const scenes = given.scenes.map((s, i) => {
    const dur = Number(s?.dur);
    if (!Number.isFinite(dur) || dur < 4 || dur > 10) throw new HttpError(400, `Сцена ${i + 1}: длина от 4 до 10 с`);
    const who = [...new Set(list(s.who).filter((k) => Number.isInteger(k) && k >= 0 && k < 3))].sort((a, b) => a - b);
    return {
      dur: Math.round(dur * 2) / 2,
      camera: CAMERAS.includes(s.camera) ? s.camera : "",
      visual: String(s.visual ?? "").slice(0, 1500),
      text: String(s.text ?? "").slice(0, 60),
      voice: String(s.voice ?? "").slice(0, 400),
      hero: !!s.hero || who.length > 0,
      who,
      speaker: Number.isInteger(s.speaker) ? s.speaker : null,
    };
  });
  return {
    title: String(given.title ?? "").slice(0, 70),
    music: String(given.music ?? "").slice(0, 300),
    scenes,
  };
}

const totalOf = (script) => script.scenes.reduce((sum, s) => sum + s.dur, 0);
const quoteOf = (script) => ({ total: totalOf(script) });

/** Which scenes have a line to speak (0-based). */
const voicedScenes = (script) => script.scenes.flatMap((s, i) => (s.voice.trim() ? [i] : []));

/** The steps of a run: the scenes to shoot, the lines to voice, the music, the edit. */
function planOf({ shoot, voice, music }) {
  const plan = ["queued"];
  shoot.forEach((_, k) => plan.push(`scenes:${k + 1}/${shoot.length}`));
  voice.forEach((_, k) => plan.push(`voice:${k + 1}/${voice.length}`));
  if (music) plan.push("music");
  plan.push("render", "done");
  return plan;
}

function filmFaults(ctx) {
  const f = ctx.script?.film;
  if (!f || typeof f !== "object") return null;
  return {
    noVoice: numbers(f.noVoice),
    backupVoice: numbers(f.backupVoice),
    partial: Number.isInteger(f.partial) && f.partial > 0 ? f.partial : 0,
    fail: typeof f.fail === "string" && f.fail ? f.fail : null,
    steps: Number.isInteger(f.steps) && f.steps > 0 ? f.steps : 1,
  };
}

function newJob(store, userId, opts, script) {
  return {
    id: nextId(store, "dj"),
    name: script.title || "Ролик",
    status: "draft",
    stage: "",
    progress: 0,
    eta: null,
    error: "",
    duration: totalOf(script),
    created_at: store.now(),
    opts,
    script,
    scenes: script.scenes.map(() => ({ st: "draft", url: null, poster: null, error: "" })),
    redo: null,
    redoMode: null,
    result: null,
    quote: quoteOf(script),
    userId,
  };
}

/**
 * A new draft film with its script, owned by `userId` and first in that user's list. The series
 * route makes each episode's film with it.
 */
export function createDirectorDraft(store, { idea, opts, userId }) {
  const o = directorOpts({ ...(opts ?? {}), idea: idea ?? opts?.idea ?? "" });
  const job = newJob(store, userId ?? null, o, writeScript(o));
  const d = directorOf(store);
  d.jobs.unshift(job);
  d.inner.set(job.id, { plan: [], step: 0, steps: 1, faults: null, shoot: [], voice: [] });
  return job;
}

/** The reply form of a film: the owner stays on the stand-in. */
const shown = (job) => {
  const { userId: _owner, ...rest } = job;
  return rest;
};

function signedIn(ctx) {
  const user = ctx.user();
  if (user.guest) throw new HttpError(403, "Режиссёр - после входа по почте");
  return user;
}

function jobOf(ctx) {
  const user = signedIn(ctx);
  const id = ctx.params.id;
  const job = SAFE_ID.test(id) ? directorOf(ctx.store).jobs.find((j) => j.id === id) : null;
  if (!job) throw new HttpError(404, "Ролик не найден");
  if (job.userId !== user.id) throw new HttpError(403, "Это чужой ролик");
  return job;
}

/** Begins a run of the given plan on a film. */
function run(job, inner, { shoot, voice, music, redo = null, redoMode = null }) {
  inner.shoot = shoot;
  inner.voice = voice;
  inner.plan = planOf({ shoot, voice, music });
  inner.step = 0;
  for (const i of shoot) job.scenes[i] = { st: redo ? "waiting" : "queued", url: null, poster: null, error: "" };
  Object.assign(job, {
    status: "queued",
    stage: "queued",
    progress: 0,
    eta: (inner.plan.length - 1) * SECONDS_PER_STEP,
    error: "",
    redo,
    redoMode,
  });
}

function finish(job, inner) {
  const f = inner.faults;
  inner.faults = null;
  if (f?.fail) {
    Object.assign(job, { status: "error", error: f.fail, stage: "", eta: null, redo: null, redoMode: null });
    return;
  }
  const n = job.script.scenes.length;
  const failed = new Set();
  if (f?.partial) {
    const shot = inner.shoot;
    for (const i of shot.slice(Math.max(0, shot.length - f.partial))) failed.add(i);
  }
  for (const i of inner.shoot) {
    job.scenes[i] = failed.has(i)
      ? { st: "error", url: null, poster: null, error: "Видеомодель не сняла сцену" }
      : { st: "done", url: CLIP, poster: POSTER, error: "" };
  }
  const before = job.result ?? { noVoice: [], backupVoice: [], partial: 0 };
  const revoiced = new Set(inner.voice.map((i) => i + 1));
  let noVoice = before.noVoice.filter((k) => !revoiced.has(k));
  let backupVoice = before.backupVoice.filter((k) => !revoiced.has(k));
  if (f) {
    noVoice = [...new Set([...noVoice, ...f.noVoice.filter((k) => k <= n)])].sort((a, b) => a - b);
    backupVoice = [...new Set([...backupVoice, ...f.backupVoice.filter((k) => k <= n)])].sort((a, b) => a - b);
  }
  const partial = job.scenes.filter((s) => s.st === "error").length;
  Object.assign(job, {
    status: "done",
    stage: "done",
    progress: 100,
    eta: null,
    redo: null,
    redoMode: null,
    duration: totalOf(job.script),
    result: { video: CLIP, poster: POSTER, duration: totalOf(job.script), noVoice, backupVoice, partial },
  });
}

/** One step of a running film. */
function advance(job, inner) {
  if (job.status === "cancelling") {
    Object.assign(job, { status: "error", error: CANCELLED, stage: "", eta: null, redo: null, redoMode: null });
    return;
  }
  if (job.status !== "queued" && job.status !== "running") return;
  for (let k = 0; k < inner.steps; k++) {
    inner.step += 1;
    const stage = inner.plan[inner.step] ?? "done";
    if (stage === "done") return finish(job, inner);
    const [step, count] = stage.split(":");
    if (step === "scenes") {
      // The scenes before this one are shot; this one is in work.
      const k = Number(count.split("/")[0]) - 1;
      inner.shoot.slice(0, k).forEach((j) => (job.scenes[j] = { st: "done", url: CLIP, poster: POSTER, error: "" }));
      job.scenes[inner.shoot[k]] = { ...job.scenes[inner.shoot[k]], st: "running" };
    }
    job.status = "running";
    job.stage = stage;
    job.progress = Math.round((inner.step / (inner.plan.length - 1)) * 100) - 1;
    job.eta = (inner.plan.length - 1 - inner.step) * SECONDS_PER_STEP;
  }
}

function actOn(ctx, job, body) {
  const d = directorOf(ctx.store);
  const inner = d.inner.get(job.id);
  // A draft takes the faults a test asks for; a finished film's own requests leave them alone.
  const faults = job.status === "draft" ? filmFaults(ctx) : null;
  if (faults) Object.assign(inner, { faults, steps: faults.steps });
  const draftOnly = () => {
    if (job.status !== "draft") throw new HttpError(409, "Ролик уже снимается");
  };
  const doneOnly = () => {
    if (job.status !== "done") throw new HttpError(409, "Ролик ещё не готов");
  };
  switch (body.action) {
    case "update": {
      draftOnly();
      job.script = scriptOf(body.script, job.script);
      if (body.opts) job.opts = directorOpts(body.opts);
      job.scenes = job.script.scenes.map(() => ({ st: "draft", url: null, poster: null, error: "" }));
      job.name = job.script.title || job.name;
      job.duration = totalOf(job.script);
      job.quote = quoteOf(job.script);
      return { job: shown(job), quote: job.quote };
    }
    case "rewrite": {
      draftOnly();
      if (body.opts) job.opts = directorOpts(body.opts);
      const note = String(body.note ?? "").trim().slice(0, 500);
      job.script = writeScript(job.opts, note);
      job.name = job.script.title;
      job.scenes = job.script.scenes.map(() => ({ st: "draft", url: null, poster: null, error: "" }));
      job.duration = totalOf(job.script);
      job.quote = quoteOf(job.script);
      return { job: shown(job) };
    }
    case "start": {
      draftOnly();
      job.script = scriptOf(body.script, job.script);
      if (body.opts) job.opts = directorOpts(body.opts);
      job.name = job.script.title || job.name;
      job.duration = totalOf(job.script);
      job.quote = quoteOf(job.script);
      job.scenes = job.script.scenes.map(() => ({ st: "queued", url: null, poster: null, error: "" }));
      const all = job.script.scenes.map((_, i) => i);
      run(job, inner, { shoot: all, voice: job.opts.voiceover ? voicedScenes(job.script) : [], music: job.opts.music });
      return { job: shown(job) };
    }
    case "cancel": {
      if (job.status === "queued" || job.status === "running") job.status = "cancelling";
      return { job: shown(job) };
    }
    case "redo": {
      doneOnly();
      const n = job.script.scenes.length;
      const scenes = [...new Set(list(body.scenes).filter((i) => Number.isInteger(i) && i >= 0 && i < n))].sort(
        (a, b) => a - b,
      );
      if (scenes.length === 0) throw new HttpError(400, "Выберите сцену");
      const patch = body.patch && typeof body.patch === "object" ? body.patch : {};
      for (const i of scenes) {
        const p = patch[i] ?? patch[String(i)];
        if (!p || typeof p !== "object") continue;
        const s = job.script.scenes[i];
        if (typeof p.visual === "string") s.visual = p.visual.slice(0, 1500);
        if (typeof p.text === "string") s.text = p.text.slice(0, 60);
        if (typeof p.voice === "string") s.voice = p.voice.slice(0, 400);
        if (typeof p.hero === "boolean") s.hero = p.hero;
      }
      run(job, inner, { shoot: scenes, voice: [], music: false, redo: scenes });
      return { job: shown(job) };
    }
    case "revoice": {
      doneOnly();
      const voiced = voicedScenes(job.script);
      const scenes = Array.isArray(body.scenes) ? voiced.filter((i) => body.scenes.includes(i)) : voiced;
      if (scenes.length === 0) throw new HttpError(400, "В выбранных сценах нет реплик");
      if (body.opts && typeof body.opts === "object") {
        for (const k of ["voiceModel", "voice", "myVoice"]) if (k in body.opts) job.opts[k] = body.opts[k];
      }
      run(job, inner, { shoot: [], voice: scenes, music: false, redo: scenes, redoMode: "voice" });
      return { job: shown(job) };
    }
    case "redoAll": {
      doneOnly();
      job.result = null;
      const all = job.script.scenes.map((_, i) => i);
      const voice = job.opts.voiceover ? voicedScenes(job.script) : [];
      run(job, inner, { shoot: all, voice, music: job.opts.music, redo: all });
      return { job: shown(job) };
    }
    default:
      throw new HttpError(400, "Неизвестное действие");
  }
}

export const routes = [
  {
    method: "GET",
    path: "/api/tools/director",
    handler(ctx) {
      const user = signedIn(ctx);
      json(ctx.res, 200, { jobs: directorOf(ctx.store).jobs.filter((j) => j.userId === user.id).map(shown) });
    },
  },
  {
    method: "POST",
    path: "/api/tools/director",
    async handler(ctx) {
      const user = signedIn(ctx);
      const body = (await readJson(ctx.req)) ?? {};
      const opts = directorOpts(body.opts);
      if (opts.idea.trim().length < 8) throw new HttpError(400, "Опишите идею подробнее - хотя бы пару фраз");
      const job = createDirectorDraft(ctx.store, { idea: opts.idea, opts, userId: user.id });
      const faults = filmFaults(ctx);
      if (faults) Object.assign(directorOf(ctx.store).inner.get(job.id), { faults, steps: faults.steps });
      json(ctx.res, 200, { job: shown(job) });
    },
  },
  {
    method: "GET",
    path: "/api/tools/director/:id",
    handler(ctx) {
      const job = jobOf(ctx);
      advance(job, directorOf(ctx.store).inner.get(job.id));
      json(ctx.res, 200, { job: shown(job) });
    },
  },
  {
    method: "POST",
    path: "/api/tools/director/:id",
    async handler(ctx) {
      const job = jobOf(ctx);
      const body = (await readJson(ctx.req)) ?? {};
      json(ctx.res, 200, actOn(ctx, job, body));
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/director/:id",
    handler(ctx) {
      const job = jobOf(ctx);
      if (job.status === "queued" || job.status === "running" || job.status === "cancelling")
        throw new HttpError(409, "Ролик ещё снимается - сначала остановите съёмку");
      const d = directorOf(ctx.store);
      d.jobs.splice(d.jobs.indexOf(job), 1);
      d.inner.delete(job.id);
      json(ctx.res, 200, { ok: true });
    },
  },
];
