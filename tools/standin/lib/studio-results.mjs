// What the stand-in's video and music models hand back, with the service's handle `ref` as each
// model gives it: the resolution asked for (Veo up to "4K", "grok-imagine" at "720p"), no sound
// from models that make none or when sound was switched off, two tracks per Suno request. A
// question whose options carry `action` {type, msg, idx, len, to} is a follow-up on an earlier
// result: a longer clip, the same clip in a higher quality, a cover, stems, a WAV or a clip of a
// track.

const CLIP = "/api/media/studio/clip5.webm";
const CLIP_SECONDS = 5;
const TRACK = "/api/media/studio/voice.mp3";
const WAV = "/api/media/studio/track.wav";
const COVER = "/api/media/studio/picture.png";

/** Video models that make no sound, and Veo's top resolution. */
const SILENT = new Set(["kling-3", "seedance-2", "hailuo-h3", "hailuo-h3-turbo", "kling-4-flash", "seedance-2-mini", "runway", "seedance-2-full", "minimax-h3", "kling-3-turbo"]);
const TRACKS_PER_REQUEST = { suno: 2 };

const titleOf = (text) => Array.from(String(text ?? "").trim()).slice(0, 40).join("") || "Результат";

/** The resolution a video model films at for the options given. */
function resolutionOf(modelId, params) {
  if (modelId === "grok-imagine") return "720p";
  const asked = typeof params?.resolution === "string" ? params.resolution : "";
  if (asked) return asked;
  return modelId.startsWith("veo-") ? "720p" : "1080p";
}

function clip(modelId, params, task, title, extra = {}) {
  const sound = !SILENT.has(modelId) && params?.audio !== false;
  return {
    type: "video",
    url: CLIP,
    title,
    ref: { task, res: resolutionOf(modelId, params), sound, dur: CLIP_SECONDS, ...extra },
  };
}

function track(task, title, { lyrics, audio = true, url = TRACK } = {}) {
  const item = { type: "audio", url, title, cover: COVER, ref: { task, res: "", sound: true, dur: 5 } };
  if (audio) item.ref.audio = url;
  if (lyrics) item.lyrics = lyrics;
  return item;
}

function actionOf(params) {
  const a = params?.action;
  return a && typeof a === "object" && typeof a.type === "string" ? a : null;
}

/** The results of a follow-up action by a video model. */
function videoAction(modelId, params, action, task) {
  switch (action.type) {
    case "4k":
      return [clip(modelId, params, task, "В 4K", { res: "4K" })];
    case "upscale":
      return [clip(modelId, params, task, "Улучшено", { res: typeof action.to === "string" ? action.to : "1080p" })];
    default:
      return [clip(modelId, params, task, "Продолжение")];
  }
}

/** The results of a follow-up action by a music model. */
function musicAction(action, task, text) {
  switch (action.type) {
    case "wav":
      return [track(task + "-wav", "Трек WAV", { url: WAV, audio: false })];
    case "stems":
      return [track(task + "-v", "Вокал", { audio: false }), track(task + "-m", "Минус", { audio: false })];
    case "stems12":
      return ["Вокал", "Барабаны", "Бас", "Клавиши"].map((t, i) => track(`${task}-${i}`, t, { audio: false }));
    case "video":
      return [{ type: "video", url: CLIP, title: "Трек с обложкой", ref: { task, res: "720p", sound: true, dur: CLIP_SECONDS } }];
    case "cover":
      return [track(task + "-1", "Кавер"), track(task + "-2", "Кавер")];
    default:
      return [track(task + "-1", text ? titleOf(text) : "Продолжение")];
  }
}

/** The results of a video or music question, or null for another kind. */
export function studioResults(kind, modelId, question, task) {
  const params = question.params ?? {};
  const action = actionOf(params);
  if (kind === "video") {
    return action ? videoAction(modelId, params, action, task) : [clip(modelId, params, task, titleOf(question.content))];
  }
  if (kind === "music") {
    if (action) return musicAction(action, task, question.content);
    const title = typeof params.title === "string" && params.title.trim() ? params.title.trim() : titleOf(question.content || params.style);
    const lyrics = typeof params.lyrics === "string" ? params.lyrics : "";
    const count = TRACKS_PER_REQUEST[modelId] ?? 1;
    const inputs = modelId === "suno";
    return Array.from({ length: count }, (_, i) =>
      track(`${task}-${i + 1}`, title, { lyrics, audio: inputs }),
    );
  }
  return null;
}

/** A follow-up action may come without a text of its own. */
export const isActionRequest = (body) => !!actionOf(body?.media);
