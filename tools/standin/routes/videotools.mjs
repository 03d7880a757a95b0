// The video tools: clip and dubbing jobs made from an uploaded video (/api/tools/video), the brand
// kit laid over their clips (/api/tools/brand) and the one list of the user's videos from every
// source (/api/video/library). A job moves one stage per GET of it, so a page that polls sees it
// run; clips appear one per GET while the job renders. A video's length is read from its container;
// bytes that hold none take it from the name ("interview-120s.mov" lasts 120 s; 600 s otherwise),
// which lets tests pick it with a few stand-in bytes.
import { HttpError, json, readBody, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { studioMedia } from "../lib/media.mjs";
import { zip } from "../lib/officefiles.mjs";
import { videoSeconds } from "../lib/videolength.mjs";

const TOOLS = ["clips", "dub"];
const VIDEO_NAME = /\.(mp4|mov|webm|mkv|avi|m4v)$/i;
const CLIP = "/api/media/studio/clip5.webm";
const POSTER = "/api/media/studio/picture.png";
const STAGES = {
  clips: ["queued", "audio", "stt", "pick", "render", "done"],
  dub: ["queued", "audio", "stt", "translate", "tts", "render", "done"],
};
const DEFAULTS = {
  clips: { count: 5, fit: "crop", subs: "word", style: "classic", subPos: "bottom", brand: true, title: true, caps: false },
  dub: { lang: "en", voiceModel: "elevenlabs-turbo", voice: "auto", mode: "duck", burn: false },
};
const QUOTE_MODEL = { clips: "Gemini 2.5 Flash", dub: "GPT-5 mini" };

function toolsOf(store, userId) {
  store.videoTools ??= new Map();
  let mine = store.videoTools.get(userId);
  if (!mine) {
    mine = { jobs: [], brand: { logo: null, logoPos: "tr", logoSize: 14, logoOpacity: 0.9, font: null, text: null, hi: null, outline: null } };
    store.videoTools.set(userId, mine);
  }
  return mine;
}

function signedIn(ctx) {
  const user = ctx.user();
  if (user.guest) throw new HttpError(403, "Видеоинструменты - после входа по почте");
  return toolsOf(ctx.store, user.id);
}

function jobOf(ctx) {
  const job = signedIn(ctx).jobs.find((j) => j.id === ctx.params.id);
  if (!job) throw new HttpError(404, "Задача не найдена");
  return job;
}

const clipLimit = (duration) => Math.max(1, Math.min(10, Math.floor(duration / 30)));

/**
 * The options of a request, each field kept only when it is one the tool knows. A new draft's own
 * options are the defaults as they are (5 clips even for a video too short for 5), so that a page
 * must keep what it sends within the video's limit; a quote or a start is clamped.
 */
function optsOf(tool, given, duration, clamp = true) {
  const opts = { ...DEFAULTS[tool] };
  if (given && typeof given === "object") {
    for (const k of Object.keys(opts)) if (k in given) opts[k] = given[k];
  }
  if (tool === "clips" && clamp) {
    const n = Number(opts.count);
    opts.count = Math.max(1, Math.min(clipLimit(duration), Number.isFinite(n) ? Math.round(n) : 5));
  }
  return opts;
}

const quoteOf = (tool, opts) => ({ model: QUOTE_MODEL[tool], credits: tool === "clips" ? 20 * opts.count : 60 });

function clipOf(job, i) {
  const start = 30 + i * 95;
  return {
    i,
    url: CLIP,
    poster: POSTER,
    start,
    end: start + 42,
    title: `Момент ${i + 1}: главное из «${job.name.replace(VIDEO_NAME, "")}»`,
    hook: "Вот что никто не говорит вслух",
    description: "Короткая мысль из длинного разговора.",
    hashtags: ["#подкаст", "#интервью", `#клип${i + 1}`],
  };
}

/** One step of a running job: the next stage, or during "render" one more clip. */
function advance(job) {
  if (job.status === "cancelling") {
    Object.assign(job, { status: "error", error: "Отменено", stage: "", eta: null });
    return;
  }
  if (job.status !== "queued" && job.status !== "running") return;
  const stages = STAGES[job.tool];
  const step = job.stage.split(":")[0];
  if (step === "render" && job.tool === "clips") {
    const clips = job.result.clips;
    if (clips.length < job.opts.count) {
      clips.push(clipOf(job, clips.length));
      job.stage = `render:${clips.length}/${job.opts.count}`;
      job.progress = Math.round(60 + (40 * clips.length) / job.opts.count) - 1;
      return;
    }
  }
  const next = stages[stages.indexOf(step) + 1] ?? "done";
  if (next === "done") {
    job.status = "done";
    job.stage = "done";
    job.progress = 100;
    job.eta = null;
    if (job.tool === "dub") job.result = { video: CLIP, poster: POSTER, lang: job.opts.lang, voices: { 1: "Rachel", 2: "Adam" } };
    return;
  }
  job.status = "running";
  job.stage = next === "render" && job.tool === "clips" ? `render:0/${job.opts.count}` : next;
  job.progress = Math.round((stages.indexOf(next) / (stages.length - 1)) * 60);
  job.eta = 120;
}

function srt(job, lang) {
  const lines = lang === "src" ? ["Привет всем", "Сегодня о главном"] : ["Hello everyone", "Today about the main thing"];
  return lines.map((t, i) => `${i + 1}\n00:00:0${i * 2},000 --> 00:00:0${i * 2 + 2},000\n${t}\n`).join("\n");
}

function libraryItems(mine) {
  const items = [
    {
      id: "studio-1",
      source: "studio",
      title: "Закат над морем",
      sub: "Veo 3.1",
      created_at: 1_767_000_000_000,
      status: "done",
      video: CLIP,
      poster: POSTER,
      download: CLIP,
      href: "/?chat=c-demo",
    },
  ];
  for (const job of mine.jobs) {
    const item = {
      id: job.id,
      source: job.tool,
      title: job.name,
      sub: job.tool === "clips" ? "Нарезка" : "Дубляж",
      created_at: job.created_at,
      status: job.status === "done" ? "done" : job.status === "error" ? "error" : job.status === "draft" ? "draft" : "running",
      progress: job.progress,
      href: `/?tab=${job.tool}&job=${encodeURIComponent(job.id)}`,
    };
    if (job.status === "error") item.error = job.error;
    if (job.status === "done" && job.tool === "clips") {
      Object.assign(item, { poster: POSTER, video: CLIP, download: `/api/tools/video/${job.id}/zip`, count: job.result.clips.length });
    }
    if (job.status === "done" && job.tool === "dub") Object.assign(item, { poster: POSTER, video: CLIP, download: CLIP });
    items.push(item);
  }
  return items.sort((a, b) => b.created_at - a.created_at);
}

const COLOR = /^#[0-9A-Fa-f]{6}$/;

/** The brand kit with a partial kit applied, each field checked. */
function patchBrand(brand, patch) {
  const next = { ...brand };
  if ("logoPos" in patch && ["tl", "tr", "bl", "br"].includes(patch.logoPos)) next.logoPos = patch.logoPos;
  if ("logoSize" in patch && Number.isFinite(patch.logoSize)) next.logoSize = Math.max(6, Math.min(30, Math.round(patch.logoSize)));
  if ("logoOpacity" in patch && Number.isFinite(patch.logoOpacity)) next.logoOpacity = Math.max(0.2, Math.min(1, patch.logoOpacity));
  for (const k of ["text", "hi", "outline"]) {
    if (k in patch && (patch[k] === null || (typeof patch[k] === "string" && COLOR.test(patch[k])))) next[k] = patch[k];
  }
  if (patch.logo === null) next.logo = null;
  if (patch.font === null) next.font = null;
  return next;
}

export const routes = [
  {
    method: "GET",
    path: "/api/tools/video",
    handler(ctx) {
      const tool = ctx.query.get("tool");
      json(ctx.res, 200, { jobs: signedIn(ctx).jobs.filter((j) => j.tool === tool) });
    },
  },
  {
    method: "POST",
    path: "/api/tools/video",
    async handler(ctx) {
      const mine = signedIn(ctx);
      const tool = ctx.query.get("tool") ?? "";
      const name = ctx.query.get("name") ?? "";
      const body = await readBody(ctx.req);
      if (!TOOLS.includes(tool)) throw new HttpError(400, "Неизвестный инструмент");
      if (!VIDEO_NAME.test(name)) throw new HttpError(400, "Нужно видео: mp4, mov, webm, mkv, avi или m4v");
      if (body.length === 0) throw new HttpError(400, "Файл пустой");
      const seconds = /-(\d+)s\.[^.]+$/.exec(name);
      const real = videoSeconds(body);
      const duration = real !== null ? Math.max(1, Math.round(real)) : seconds ? Number(seconds[1]) : 600;
      const opts = optsOf(tool, null, duration, false);
      const job = {
        id: nextId(ctx.store, "vj"),
        tool,
        name,
        duration,
        status: "draft",
        stage: "",
        progress: 0,
        eta: null,
        error: "",
        opts,
        quote: quoteOf(tool, opts),
        result: tool === "clips" ? { clips: [] } : null,
        created_at: Date.now(),
      };
      mine.jobs.unshift(job);
      json(ctx.res, 200, { job, opts, quote: job.quote });
    },
  },
  {
    method: "GET",
    path: "/api/tools/video/:id",
    handler(ctx) {
      const job = jobOf(ctx);
      advance(job);
      json(ctx.res, 200, { job });
    },
  },
  {
    method: "POST",
    path: "/api/tools/video/:id",
    async handler(ctx) {
      const job = jobOf(ctx);
      const body = await readJson(ctx.req);
      if (body.action === "quote") {
        const opts = optsOf(job.tool, body.opts, job.duration);
        json(ctx.res, 200, { opts, quote: quoteOf(job.tool, opts) });
      } else if (body.action === "start") {
        if (job.status !== "draft") throw new HttpError(409, "Задача уже запущена");
        job.opts = optsOf(job.tool, body.opts, job.duration);
        Object.assign(job, { status: "queued", stage: "queued", progress: 0, eta: 300 });
        json(ctx.res, 200, { job });
      } else if (body.action === "cancel") {
        if (job.status === "queued" || job.status === "running") job.status = "cancelling";
        json(ctx.res, 200, { job });
      } else {
        throw new HttpError(400, "Неизвестное действие");
      }
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/video/:id",
    handler(ctx) {
      const mine = signedIn(ctx);
      const i = mine.jobs.findIndex((j) => j.id === ctx.params.id);
      if (i < 0) throw new HttpError(404, "Задача не найдена");
      mine.jobs.splice(i, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/tools/video/:id/zip",
    handler(ctx) {
      const job = jobOf(ctx);
      if (job.tool !== "clips" || job.status !== "done") throw new HttpError(409, "Клипы ещё не готовы");
      const clip = studioMedia["studio/clip5.webm"].data;
      const data = zip(job.result.clips.map((c) => ({ name: `${String(c.i + 1).padStart(2, "0")}.webm`, text: clip })));
      ctx.res.writeHead(200, { "Content-Type": "application/zip", "Content-Length": data.length });
      ctx.res.end(data);
    },
  },
  {
    method: "GET",
    path: "/api/tools/video/:id/srt",
    handler(ctx) {
      const job = jobOf(ctx);
      const lang = ctx.query.get("lang");
      if (job.tool !== "dub" || job.status !== "done") throw new HttpError(409, "Дубляж ещё не готов");
      if (lang !== "tr" && lang !== "src") throw new HttpError(400, "Нужен lang=tr или lang=src");
      const data = Buffer.from(srt(job, lang), "utf8");
      ctx.res.writeHead(200, { "Content-Type": "application/x-subrip; charset=utf-8", "Content-Length": data.length });
      ctx.res.end(data);
    },
  },
  {
    method: "GET",
    path: "/api/video/library",
    handler(ctx) {
      const user = ctx.user();
      json(ctx.res, 200, { items: user.guest ? [] : libraryItems(toolsOf(ctx.store, user.id)) });
    },
  },
  {
    method: "GET",
    path: "/api/tools/brand",
    handler(ctx) {
      json(ctx.res, 200, { brand: signedIn(ctx).brand });
    },
  },
  {
    method: "POST",
    path: "/api/tools/brand",
    async handler(ctx) {
      const mine = signedIn(ctx);
      mine.brand = patchBrand(mine.brand, (await readJson(ctx.req)) ?? {});
      json(ctx.res, 200, { brand: mine.brand });
    },
  },
  {
    method: "PUT",
    path: "/api/tools/brand",
    async handler(ctx) {
      const mine = signedIn(ctx);
      const kind = ctx.query.get("kind");
      const name = ctx.query.get("name") ?? "";
      const body = await readBody(ctx.req);
      if (kind === "logo") {
        if (body.length > 2 * 1024 * 1024) throw new HttpError(413, "Логотип больше 2 МБ");
        if (body.subarray(1, 4).toString("latin1") !== "PNG") throw new HttpError(400, "Нужен PNG");
        // Colour type 6 (RGBA) or 4 (grey with alpha) carries transparency.
        const alpha = body.length > 25 && (body[25] === 6 || body[25] === 4);
        const path = `/api/media/${nextId(ctx.store, "b")}/logo.png`;
        ctx.store.files.set(path, { type: "image/png", data: body });
        mine.brand = { ...mine.brand, logo: { url: path, alpha } };
      } else if (kind === "font") {
        if (body.length > 6 * 1024 * 1024) throw new HttpError(413, "Шрифт больше 6 МБ");
        if (!/\.(ttf|otf)$/i.test(name)) throw new HttpError(400, "Нужен шрифт TTF или OTF");
        mine.brand = { ...mine.brand, font: { name: name.replace(/\.(ttf|otf)$/i, "") } };
      } else {
        throw new HttpError(400, "Нужен kind=logo или kind=font");
      }
      json(ctx.res, 200, { brand: mine.brand });
    },
  },
  {
    method: "POST",
    path: "/api/tools/brand/preview",
    async handler(ctx) {
      signedIn(ctx);
      await readJson(ctx.req);
      const p = studioMedia["studio/picture.png"];
      ctx.res.writeHead(200, { "Content-Type": p.type, "Content-Length": p.data.length });
      ctx.res.end(p.data);
    },
  },
];
