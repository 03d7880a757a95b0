// The director's narrator voices and cast: the user's own voices made from a recording
// (GET/POST/DELETE /api/tools/director/voice, the sound as the raw body), and the characters saved
// for the director (GET/POST/DELETE /api/tools/director/heroes, the same saved characters as
// /api/heroes) with the raw-body upload of a character's photo or video (/api/tools/director/hero).
// These come before the director's own "/api/tools/director/:id" routes in the route order.
import { HttpError, json, readBody, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { MAX_HEROES, heroesOf, uploadHeroFile } from "./heroes.mjs";

export const READ_ALOUD_TEXT =
  "Сегодня тёплый вечер. Я выхожу из дома, иду по знакомой улице и думаю о том, как много всего " +
  "случилось за этот год. Хорошо, что впереди ещё столько интересного.";
export const MIN_SEC = 10;
export const MAX_SEC = 300;
/** An own voice is kept this long unless it is used. */
export const VOICE_KEEP_MS = 30 * 86_400_000;
const SOUND_NAME = /\.(mp3|m4a|wav|ogg|webm|aac|flac|opus|mp4|mov|mkv)$/i;
const SAMPLE = "/api/media/studio/voice.mp3";

function signedIn(ctx) {
  const user = ctx.user();
  if (user.guest) throw new HttpError(403, "Свой голос и герои - после входа по почте");
  return user;
}

function voicesOf(store, userId) {
  store.ownVoices ??= new Map();
  if (!store.ownVoices.has(userId)) store.ownVoices.set(userId, []);
  return store.ownVoices.get(userId);
}

const text = (v, max) => (typeof v === "string" ? v.trim().slice(0, max) : "");

export const routes = [
  {
    method: "GET",
    path: "/api/tools/director/voice",
    handler(ctx) {
      const user = signedIn(ctx);
      json(ctx.res, 200, {
        voices: voicesOf(ctx.store, user.id),
        text: READ_ALOUD_TEXT,
        minSec: MIN_SEC,
        maxSec: MAX_SEC,
      });
    },
  },
  {
    method: "POST",
    path: "/api/tools/director/voice",
    async handler(ctx) {
      const user = signedIn(ctx);
      const name = ctx.query.get("name") || "";
      const gender = ctx.query.get("gender");
      const src = ctx.query.get("src");
      const label = text(ctx.query.get("label"), 60);
      if (gender !== "m" && gender !== "f") throw new HttpError(400, "gender: m или f");
      if (src !== "mic" && src !== "file") throw new HttpError(400, "src: mic или file");
      if (!SOUND_NAME.test(name)) throw new HttpError(400, "Нужна запись голоса: аудио или видео");
      const body = await readBody(ctx.req);
      if (body.length === 0) throw new HttpError(400, "Запись пустая");
      const voice = {
        id: nextId(ctx.store, "ov"),
        name: label || "Мой голос",
        gender,
        src,
        expired: false,
        expires_at: Date.now() + VOICE_KEEP_MS,
        preview: SAMPLE,
        sample: SAMPLE,
      };
      voicesOf(ctx.store, user.id).unshift(voice);
      json(ctx.res, 200, { voice });
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/director/voice",
    handler(ctx) {
      const user = signedIn(ctx);
      const list = voicesOf(ctx.store, user.id);
      const i = list.findIndex((v) => v.id === ctx.query.get("id"));
      if (i < 0) throw new HttpError(404, "Голос не найден");
      list.splice(i, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/tools/director/heroes",
    handler(ctx) {
      const user = signedIn(ctx);
      json(ctx.res, 200, { heroes: heroesOf(ctx.store, user.id), max: MAX_HEROES });
    },
  },
  {
    method: "POST",
    path: "/api/tools/director/heroes",
    async handler(ctx) {
      const user = signedIn(ctx);
      const body = await readJson(ctx.req);
      const list = heroesOf(ctx.store, user.id);
      if (list.length >= MAX_HEROES) throw new HttpError(400, `Можно сохранить не больше ${MAX_HEROES} героев`);
      const name = text(body.name, 40);
      if (!name) throw new HttpError(400, "Назовите героя");
      const refs = Array.isArray(body.refs) ? body.refs.filter((r) => typeof r === "string" && r) : [];
      if (refs.length === 0) throw new HttpError(400, "Добавьте фото героя");
      if (refs.length > 3) throw new HttpError(400, "refs: не больше трёх картинок");
      const hero = {
        id: nextId(ctx.store, "hero"),
        name,
        kind: "person",
        refs,
        sheet: null,
        look: "",
        note: text(body.note, 300),
        voice: null,
      };
      list.unshift(hero);
      json(ctx.res, 200, { hero });
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/director/heroes",
    handler(ctx) {
      const user = signedIn(ctx);
      const list = heroesOf(ctx.store, user.id);
      const i = list.findIndex((h) => h.id === ctx.query.get("id"));
      if (i < 0) throw new HttpError(404, "Герой не найден");
      list.splice(i, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
  { method: "POST", path: "/api/tools/director/hero", handler: uploadHeroFile },
];
