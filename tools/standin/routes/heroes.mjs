// Saved characters and the media library: GET/POST/PATCH/DELETE /api/heroes, the raw-body upload
// of a character's photo or video (/api/heroes/upload), the drawn character sheet
// (/api/heroes/sheet), GET /api/library (everything the user's chats made or were given, newest
// first, in pages linked by `next`), and a large photo for the mask editor
// (/api/media/studio/photo.png, 4,000 × 3,000, made on first use).
import { HttpError, json, readBody, readJson, sendBytes } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { studioMedia } from "../lib/media.mjs";
import { encodePng } from "../lib/png.mjs";

export const MAX_HEROES = 10;
export const HERO_STYLES = ["Реализм", "3D-мультфильм", "Аниме", "Акварель", "Комикс"];
const VOICE_MODELS = [
  {
    id: "gemini-tts",
    name: "Gemini TTS",
    voices: [
      { id: "Kore", name: "Kore", note: "Твёрдый, уверенный" },
      { id: "Leda", name: "Leda", note: "Юный, звонкий" },
      { id: "Puck", name: "Puck", note: "Бодрый" },
    ],
  },
];
const VIDEO_EXT = /\.(mp4|mov|webm|m4v)$/i;
const PICTURE_EXT = /\.(jpe?g|png|webp|heic|heif)$/i;
export const LIBRARY_PAGE = 12;

// ---- the large photo -----------------------------------------------------------------------------

/** An RGB PNG of the given size: a sky-to-sand gradient with a dark sun, so it is no flat colour. */
export function photoPng(width, height) {
  const row = width * 3 + 1;
  const raw = Buffer.alloc(row * height);
  const cx = width * 0.68;
  const cy = height * 0.32;
  const r2 = (Math.min(width, height) * 0.12) ** 2;
  for (let y = 0; y < height; y++) {
    const t = y / height;
    const base = [Math.round(90 + 150 * t), Math.round(150 + 60 * t), Math.round(220 - 120 * t)];
    const o = y * row;
    raw[o] = 0;
    for (let x = 0; x < width; x++) {
      const p = o + 1 + x * 3;
      const sun = (x - cx) ** 2 + (y - cy) ** 2 < r2;
      const band = ((x >> 7) + (y >> 7)) % 2 === 0 ? 12 : 0;
      raw[p] = sun ? 250 : base[0] - band;
      raw[p + 1] = sun ? 180 : base[1] - band;
      raw[p + 2] = sun ? 60 : base[2] - band;
    }
  }
  return encodePng(width, height, 3, raw);
}

let bigPhoto = null;
function photo() {
  bigPhoto ??= { type: "image/png", data: photoPng(4000, 3000) };
  return bigPhoto;
}

// ---- characters ----------------------------------------------------------------------------------

export function heroesOf(store, userId) {
  store.heroes ??= new Map();
  if (!store.heroes.has(userId)) store.heroes.set(userId, []);
  return store.heroes.get(userId);
}

/** A file the stand-in keeps under /api/media/ and serves through routes/files.mjs. */
function keep(store, name, data, type = "image/png") {
  const path = `/api/media/${nextId(store, "h")}/${encodeURIComponent(name)}`;
  store.files.set(path, { type, data });
  return path;
}

const text = (v, max) => (typeof v === "string" ? v.trim().slice(0, max) : "");

/** The character of a POST or PATCH body, checked field by field. */
function heroFields(body) {
  const name = text(body.name, 40);
  if (!name) throw new HttpError(400, "Назовите героя");
  const kind = body.kind === "drawn" ? "drawn" : body.kind === "person" ? "person" : null;
  if (!kind) throw new HttpError(400, "kind: person или drawn");
  const refs = Array.isArray(body.refs) ? body.refs.filter((r) => typeof r === "string" && r) : [];
  if (refs.length === 0) throw new HttpError(400, "Добавьте фото героя или нарисуйте его");
  if (refs.length > 3) throw new HttpError(400, "refs: не больше трёх картинок");
  let voice = null;
  const v = body.voice;
  if (v && typeof v === "object") {
    if (typeof v.my === "string" && v.my) voice = { my: v.my };
    else if (typeof v.model === "string" && typeof v.voice === "string") voice = { model: v.model, voice: v.voice };
  }
  return {
    name,
    kind,
    refs,
    sheet: typeof body.sheet === "string" && body.sheet ? body.sheet : null,
    look: text(body.look, 400),
    note: text(body.note, 300),
    voice,
  };
}

// ---- the library ---------------------------------------------------------------------------------

const typeOfMime = (mime) =>
  /^image\//.test(mime) ? "image" : /^video\//.test(mime) ? "video" : /^audio\//.test(mime) ? "audio" : "file";

/** Every item of the user's chats, newest first: the answers' media and the files sent with questions. */
function libraryItems(store, userId) {
  const items = [];
  for (const chat of store.chats.values()) {
    if (chat.userId !== userId) continue;
    for (const m of chat.messages) {
      if (m.role === "assistant") {
        (m.media ?? []).forEach((x, i) => {
          if (!x || typeof x.url !== "string") return;
          const item = {
            id: `${m.id}-${i}`,
            type: ["image", "video", "audio"].includes(x.type) ? x.type : "file",
            url: x.url,
            title: x.title ?? "",
            chatTitle: chat.title,
            chatId: chat.id,
            source: typeof x.source === "string" ? x.source : "chat",
            created_at: m.created_at,
          };
          if (x.cover) item.cover = x.cover;
          if (typeof x.href === "string") item.href = x.href;
          items.push(item);
        });
      } else {
        (m.attachments ?? []).forEach((a, i) => {
          if (!a || typeof a.url !== "string") return;
          items.push({
            id: `${m.id}-a${i}`,
            type: typeOfMime(a.type ?? ""),
            url: a.url,
            title: a.name ?? "",
            chatTitle: chat.title,
            chatId: chat.id,
            source: "chat",
            origin: "uploaded",
            mime: a.type ?? "",
            size: a.size ?? 0,
            created_at: m.created_at,
          });
        });
      }
    }
  }
  return items.sort((a, b) => b.created_at - a.created_at || (a.id < b.id ? 1 : -1));
}

/**
 * A character's photo or video sent as the raw body, its file name in `name`: a photo is kept as
 * it is, a video gives four frames (more than a character keeps, so pages must cap them).
 */
export async function uploadHeroFile(ctx) {
  ctx.user();
  const name = ctx.query.get("name") || "";
  const body = await readBody(ctx.req);
  if (body.length === 0) throw new HttpError(400, "Файл пустой");
  const frame = studioMedia["studio/picture.png"].data;
  let refs;
  if (VIDEO_EXT.test(name)) refs = [1, 2, 3, 4].map((n) => keep(ctx.store, `frame-${n}.png`, frame));
  else if (PICTURE_EXT.test(name)) refs = [keep(ctx.store, name.replace(/[^\p{L}\p{N}._-]+/gu, "_"), body, "image/jpeg")];
  else throw new HttpError(400, "Нужно фото (JPG, PNG, WebP, HEIC) или короткое видео");
  json(ctx.res, 200, { refs });
}

export const routes = [
  {
    method: "GET",
    path: "/api/media/studio/photo.png",
    handler(ctx) {
      const p = photo();
      sendBytes(ctx.req, ctx.res, p.type, p.data);
    },
  },
  {
    method: "GET",
    path: "/api/heroes",
    handler(ctx) {
      const user = ctx.user();
      json(ctx.res, 200, {
        heroes: user.guest ? [] : heroesOf(ctx.store, user.id),
        max: MAX_HEROES,
        styles: HERO_STYLES,
        voiceModels: VOICE_MODELS,
        myVoices: [{ id: "v1", name: "Мой голос", sample: "/api/media/studio/voice.mp3" }],
        login: !!user.guest,
      });
    },
  },
  {
    method: "POST",
    path: "/api/heroes",
    async handler(ctx) {
      const user = ctx.user();
      if (user.guest) throw new HttpError(403, "Герои - после входа по почте");
      const list = heroesOf(ctx.store, user.id);
      if (list.length >= MAX_HEROES) throw new HttpError(400, `Можно сохранить не больше ${MAX_HEROES} героев`);
      const hero = { id: nextId(ctx.store, "hero"), ...heroFields(await readJson(ctx.req)) };
      list.unshift(hero);
      json(ctx.res, 200, { hero });
    },
  },
  {
    method: "PATCH",
    path: "/api/heroes",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const list = heroesOf(ctx.store, user.id);
      const i = list.findIndex((h) => h.id === body.id);
      if (i < 0) throw new HttpError(404, "Герой не найден");
      const hero = { id: list[i].id, ...heroFields(body) };
      list[i] = hero;
      json(ctx.res, 200, { hero });
    },
  },
  {
    method: "DELETE",
    path: "/api/heroes",
    handler(ctx) {
      const user = ctx.user();
      const list = heroesOf(ctx.store, user.id);
      const i = list.findIndex((h) => h.id === ctx.query.get("id"));
      if (i < 0) throw new HttpError(404, "Герой не найден");
      list.splice(i, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "POST",
    path: "/api/heroes/upload",
    handler: uploadHeroFile,
  },
  {
    method: "POST",
    path: "/api/heroes/sheet",
    async handler(ctx) {
      ctx.user();
      const body = await readJson(ctx.req);
      const refs = Array.isArray(body.refs) ? body.refs : [];
      const desc = text(body.desc, 600);
      if (refs.length === 0 && desc.length < 8) throw new HttpError(400, "Опишите героя или добавьте фото");
      const url = keep(ctx.store, "sheet.png", studioMedia["studio/picture.png"].data);
      const look = desc ? `${desc}; стиль: ${text(body.style, 40) || "3D-мультфильм"}` : "Как на фото";
      json(ctx.res, 200, { url, look });
    },
  },
  {
    method: "GET",
    path: "/api/library",
    handler(ctx) {
      const user = ctx.user();
      const type = ctx.query.get("type");
      const before = ctx.query.get("before");
      let items = libraryItems(ctx.store, user.id);
      if (type) items = items.filter((x) => x.type === type);
      if (before) {
        const at = items.findIndex((x) => x.id === before);
        if (at < 0) throw new HttpError(400, "Неизвестная страница");
        items = items.slice(at + 1);
      }
      const page = items.slice(0, LIBRARY_PAGE);
      const reply = { items: page };
      if (items.length > LIBRARY_PAGE) reply.next = page[page.length - 1].id;
      json(ctx.res, 200, reply);
    },
  },
];
