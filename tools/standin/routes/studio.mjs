// The studio's own service paths: voice samples, the prompt helper and the video tools' options.
// Studio sessions are ordinary chats (routes/chats.mjs, routes/chat.mjs with lib/media.mjs).
import { HttpError, json, readJson, sendBytes } from "../lib/http.mjs";
import { isKnownVoice, isVoiceModel, studioMedia } from "../lib/media.mjs";

/** What the prompt helper adds to a text, by task. */
const ASSIST = {
  image: (t) => `${t}, мягкий свет, детальная проработка, кинематографичный кадр`,
  video: (t) => `${t}. Плавное движение камеры, естественный свет, 24 кадра в секунду`,
  lyrics: (t) => `[Куплет]\n${t}\n\n[Припев]\n${t} - и снова в путь`,
  style: (t) => `поп, лёгкий ритм, тёплый вокал (${t})`,
};

export const routes = [
  {
    method: "GET",
    path: "/api/voice-preview",
    handler(ctx) {
      ctx.user();
      const model = ctx.query.get("model") || "";
      const voice = ctx.query.get("voice") || "";
      if (!isVoiceModel(model) || !isKnownVoice(voice)) throw new HttpError(404, "Образец не найден");
      const sample = studioMedia["studio/voice.mp3"];
      sendBytes(ctx.req, ctx.res, sample.type, sample.data, { "Cache-Control": "private, max-age=3600" });
    },
  },
  {
    method: "POST",
    path: "/api/assist",
    async handler(ctx) {
      ctx.user();
      const body = await readJson(ctx.req);
      const text = typeof body.text === "string" ? body.text.trim() : "";
      const task = typeof body.task === "string" ? body.task : "";
      if (!text) throw new HttpError(400, "Сначала опишите идею");
      const improve = Object.hasOwn(ASSIST, task) ? ASSIST[task] : null;
      if (!improve) throw new HttpError(400, "Неизвестная задача");
      json(ctx.res, 200, { text: improve(text) });
    },
  },
  {
    method: "GET",
    path: "/api/video/options",
    handler(ctx) {
      ctx.user();
      json(ctx.res, 200, { limits: { maxMb: 2048, maxMin: 180 } });
    },
  },
];
