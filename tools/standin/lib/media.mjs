// What the stand-in's media models make: for a question to a picture, video, music or voice model
// of the catalogue, one result of that kind with the service's handle `ref`, from the small real
// files of media/ (made by media/make.sh). A question that mentions waiting ("долго", "pending")
// finishes later, one that mentions a failure ("ошибк", "fail") fails; a test script may ask for
// either with {media: "pending"} or {media: "error"}.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { studioResults } from "./studio-results.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const catalogData = resolve(here, "../../../web/core/catalog/data");

const read = (name) => readFileSync(resolve(here, "../media", name));

/** The media files under /api/media/studio/. */
export const studioMedia = {
  "studio/voice.mp3": { type: "audio/mpeg", data: read("voice.mp3") },
  "studio/clip.webm": { type: "video/webm", data: read("clip.webm") },
  "studio/clip5.webm": { type: "video/webm", data: read("clip5.webm") },
  "studio/track.wav": { type: "audio/wav", data: read("track.wav") },
  "studio/picture.png": { type: "image/png", data: read("picture.png") },
};

const MEDIA_KINDS = ["image", "video", "music", "voice"];

function idsIn(text, pattern) {
  return [...text.matchAll(pattern)].map((m) => m[1]);
}

// The catalogue's media models by kind, and the voices it names, from the pages' own data files,
// so that the stand-in knows every model the pages offer.
const kindOf = new Map();
const voiceIds = new Set();
for (const kind of MEDIA_KINDS) {
  const text = readFileSync(resolve(catalogData, kind + ".ts"), "utf8");
  for (const id of idsIn(text, /\{ id: "([^"]+)", name: "[^"]*", vendor:/g)) kindOf.set(id, kind);
  if (kind === "voice") for (const id of idsIn(text, /\{ id: "([^"]+)", name: "[^"]*", note:/g)) voiceIds.add(id);
}

export function mediaKindOf(modelId) {
  return kindOf.get(modelId) ?? null;
}

export function isVoiceModel(modelId) {
  return kindOf.get(modelId) === "voice";
}

export function isKnownVoice(voiceId) {
  return voiceIds.has(voiceId);
}

/** The question's `params`: the media options as sent, without the mask. */
export function questionParams(body) {
  const media = body?.media;
  if (!media || typeof media !== "object" || Array.isArray(media)) return null;
  const { mask: _mask, ...params } = media;
  return params;
}

const has = (text, ...words) => words.some((w) => text.includes(w));
const titleOf = (text) => Array.from(text.trim()).slice(0, 40).join("") || "Результат";

function resultOf(kind, text, task) {
  const title = titleOf(text);
  switch (kind) {
    case "image":
      return { type: "image", url: "/api/media/studio/picture.png", title, ref: { task, res: "1K", sound: false } };
    case "video":
      return {
        type: "video",
        url: "/api/media/studio/clip.webm",
        title,
        ref: { task, res: "720p", sound: true, dur: 1 },
      };
    case "music":
      return {
        type: "audio",
        url: "/api/media/studio/voice.mp3",
        title,
        cover: "/api/media/studio/picture.png",
        lyrics: text,
        ref: { task, res: "", sound: true, audio: "/api/media/studio/voice.mp3", dur: 5 },
      };
    default:
      return { type: "audio", url: "/api/media/studio/voice.mp3", title, ref: { task, res: "", sound: true, dur: 5 } };
  }
}

/**
 * The plan of an answer by a media model (see lib/generation.mjs), or null for any other model.
 * `outcome` is the test script's choice ("pending" or "error"), if any.
 */
export function mediaPlan(modelId, question, answerId, outcome = null) {
  const kind = mediaKindOf(modelId);
  if (!kind) return null;
  const q = question.content.toLowerCase();
  const plan = { content: "", reasoning: null, sources: null, media: null, pendingMedia: null, error: null };
  const task = "task-" + answerId;
  const media = studioResults(kind, modelId, question, task) ?? [resultOf(kind, question.content, task)];
  if (outcome === "error" || has(q, "ошибк", "fail")) plan.error = "Модель не справилась с этим текстом - попробуйте иначе";
  else if (outcome === "pending" || has(q, "долго", "pending")) plan.pendingMedia = media;
  else plan.media = media;
  return plan;
}
