// The site icon and the link preview picture of a site chat: GET /api/sites/icon (the icon as a PNG,
// or with format=json its description, whether the user set it and the colours offered), POST (a
// letter description as JSON, or an uploaded picture as the multipart field "file"), DELETE (back to
// the first letter of the chat's title), and GET /api/sites/og, the picture messengers show for a
// link. Letter icons are drawn here with a small bitmap font; an uploaded picture is served as sent.
import { HttpError, json, parseMultipart, readBody, readJson } from "../lib/http.mjs";
import { encodePng } from "../lib/png.mjs";
import { ownChat } from "./chats.mjs";
import { photoPng } from "./heroes.mjs";

export const ICON_COLORS = ["#121212", "#D4F36B", "#F5F0E8", "#FFFFFF", "#2563EB", "#E4572E", "#16A34A", "#7C3AED"];
const SHAPES = ["round", "circle", "square"];
const PICTURE_TYPES = ["image/png", "image/jpeg", "image/svg+xml", "image/webp", "image/gif"];
const MAX_PICTURE = 5 * 1024 * 1024;
const HEX = /^#[0-9A-Fa-f]{6}$/;
const SIZE = 64;

// 5 x 7 glyphs, one number of five bits a row, the top row first.
const GLYPHS = {
  A: [14, 17, 17, 31, 17, 17, 17], B: [30, 17, 17, 30, 17, 17, 30], C: [14, 17, 16, 16, 16, 17, 14],
  D: [30, 17, 17, 17, 17, 17, 30], E: [31, 16, 16, 30, 16, 16, 31], F: [31, 16, 16, 30, 16, 16, 16],
  G: [14, 17, 16, 23, 17, 17, 15], H: [17, 17, 17, 31, 17, 17, 17], I: [14, 4, 4, 4, 4, 4, 14],
  J: [7, 2, 2, 2, 2, 18, 12], K: [17, 18, 20, 24, 20, 18, 17], L: [16, 16, 16, 16, 16, 16, 31],
  M: [17, 27, 21, 21, 17, 17, 17], N: [17, 17, 25, 21, 19, 17, 17], O: [14, 17, 17, 17, 17, 17, 14],
  P: [30, 17, 17, 30, 16, 16, 16], Q: [14, 17, 17, 17, 21, 18, 13], R: [30, 17, 17, 30, 20, 18, 17],
  S: [15, 16, 16, 14, 1, 1, 30], T: [31, 4, 4, 4, 4, 4, 4], U: [17, 17, 17, 17, 17, 17, 14],
  V: [17, 17, 17, 17, 17, 10, 4], W: [17, 17, 17, 21, 21, 21, 10], X: [17, 17, 10, 4, 10, 17, 17],
  Y: [17, 17, 10, 4, 4, 4, 4], Z: [31, 1, 2, 4, 8, 16, 31],
  0: [14, 17, 19, 21, 25, 17, 14], 1: [4, 12, 4, 4, 4, 4, 14], 2: [14, 17, 1, 2, 4, 8, 31],
  3: [31, 2, 4, 2, 1, 17, 14], 4: [2, 6, 10, 18, 31, 2, 2], 5: [31, 16, 30, 1, 1, 17, 14],
  6: [6, 8, 16, 30, 17, 17, 14], 7: [31, 1, 2, 4, 8, 8, 8], 8: [14, 17, 17, 14, 17, 17, 14],
  9: [14, 17, 17, 15, 1, 2, 12],
  Б: [31, 16, 16, 30, 17, 17, 30], Г: [31, 16, 16, 16, 16, 16, 16], Д: [6, 10, 10, 10, 10, 31, 17],
  Ж: [21, 21, 21, 14, 21, 21, 21], З: [14, 17, 1, 6, 1, 17, 14], И: [17, 17, 19, 21, 25, 17, 17],
  Л: [7, 9, 9, 9, 9, 9, 17], П: [31, 17, 17, 17, 17, 17, 17], У: [17, 17, 17, 15, 1, 17, 14],
  Ф: [4, 14, 21, 21, 21, 14, 4], Ц: [18, 18, 18, 18, 18, 31, 1], Ч: [17, 17, 17, 15, 1, 1, 1],
  Ш: [21, 21, 21, 21, 21, 21, 31], Ъ: [24, 8, 8, 14, 9, 9, 14], Ы: [17, 17, 17, 29, 19, 19, 29],
  Ь: [16, 16, 16, 30, 17, 17, 30], Э: [14, 17, 1, 7, 1, 17, 14], Ю: [18, 21, 21, 29, 21, 21, 18],
  Я: [15, 17, 17, 15, 5, 9, 17],
};
const SAME_AS = { А: "A", В: "B", Е: "E", Ё: "E", К: "K", М: "M", Н: "H", О: "O", Р: "P", С: "C", Т: "T", Х: "X", Й: "И", Щ: "Ш" };
// Anything without a glyph (an emoji, a sign) is drawn as a filled block.
const BLOCK = [0, 14, 31, 31, 31, 14, 0];

const glyphOf = (ch) => {
  const up = ch.toLocaleUpperCase("ru");
  return GLYPHS[up] ?? GLYPHS[SAME_AS[up]] ?? BLOCK;
};

const rgbOf = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

function insideShape(shape, x, y) {
  const c = (SIZE - 1) / 2;
  if (shape === "square") return true;
  if (shape === "circle") return (x - c) ** 2 + (y - c) ** 2 <= (SIZE / 2) ** 2;
  const r = 14;
  const dx = Math.max(r - x, x - (SIZE - 1 - r), 0);
  const dy = Math.max(r - y, y - (SIZE - 1 - r), 0);
  return dx * dx + dy * dy <= r * r;
}

/** A letter icon as a 64 x 64 RGBA PNG: the shape in `bg`, one or two glyphs in `fg`, centred. */
export function letterPng({ text, bg, fg, shape }) {
  const chars = Array.from(text).slice(0, 2);
  const scale = chars.length > 1 ? 4 : 6;
  const gap = scale;
  const width = chars.length * 5 * scale + (chars.length - 1) * gap;
  const left = Math.floor((SIZE - width) / 2);
  const top = Math.floor((SIZE - 7 * scale) / 2);
  const ink = new Set();
  chars.forEach((ch, i) => {
    const rows = glyphOf(ch);
    for (let gy = 0; gy < 7; gy++)
      for (let gx = 0; gx < 5; gx++) {
        if (!(rows[gy] & (16 >> gx))) continue;
        const x0 = left + i * (5 * scale + gap) + gx * scale;
        for (let y = 0; y < scale; y++) for (let x = 0; x < scale; x++) ink.add((top + gy * scale + y) * SIZE + x0 + x);
      }
  });
  const back = rgbOf(bg);
  const front = rgbOf(fg);
  const row = SIZE * 4 + 1;
  const raw = Buffer.alloc(row * SIZE);
  for (let y = 0; y < SIZE; y++)
    for (let x = 0; x < SIZE; x++) {
      if (!insideShape(shape, x, y)) continue;
      const p = y * row + 1 + x * 4;
      const colour = ink.has(y * SIZE + x) ? front : back;
      raw.set([...colour, 255], p);
    }
  return encodePng(SIZE, SIZE, 4, raw);
}

function iconsOf(store) {
  store.siteIcons ??= new Map(); // chat id -> {spec, picture: {type, data} | null}
  return store.siteIcons;
}

/** The default icon of a chat: the first character of its title, white on black, rounded. */
const defaultSpec = (chat) => ({
  kind: "letter",
  text: Array.from((chat.title || "").trim())[0] ?? "С",
  bg: "#121212",
  fg: "#FFFFFF",
  shape: "round",
});

/** A letter description from a request body, or an HttpError that says what is wrong with it. */
function letterSpecOf(body) {
  const text = typeof body.text === "string" ? body.text.trim() : "";
  const count = Array.from(text).length;
  if (count < 1 || count > 2) throw new HttpError(400, "Нужна одна или две буквы");
  if (!HEX.test(body.bg ?? "") || !HEX.test(body.fg ?? "")) throw new HttpError(400, "Цвет - в виде #RRGGBB");
  if (!SHAPES.includes(body.shape)) throw new HttpError(400, "Неизвестная форма иконки");
  return { kind: "letter", text, bg: body.bg.toUpperCase(), fg: body.fg.toUpperCase(), shape: body.shape };
}

async function uploadedPicture(ctx, type) {
  const file = parseMultipart(await readBody(ctx.req), type).files.find((f) => f.name === "file");
  if (!file) throw new HttpError(400, "Файл не получен");
  const kind = file.type.split(";")[0].trim().toLowerCase();
  if (!PICTURE_TYPES.includes(kind)) throw new HttpError(415, "Нужна картинка PNG, JPEG, SVG, WebP или GIF");
  if (file.data.length > MAX_PICTURE) throw new HttpError(413, "Картинка больше 5 МБ");
  if (file.data.length === 0) throw new HttpError(400, "Файл пустой");
  return { type: kind, data: file.data };
}

function sendPicture(res, type, data) {
  res.writeHead(200, { "Content-Type": type, "Content-Length": data.length, "Cache-Control": "no-store" });
  res.end(data);
}

let ogPicture = null;

export const routes = [
  {
    method: "GET",
    path: "/api/sites/icon",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      const icon = iconsOf(ctx.store).get(chat.id) ?? null;
      if (ctx.query.get("format") === "json") {
        return json(ctx.res, 200, { spec: icon?.spec ?? null, custom: !!icon, colors: ICON_COLORS });
      }
      if (icon?.picture) return sendPicture(ctx.res, icon.picture.type, icon.picture.data);
      sendPicture(ctx.res, "image/png", letterPng(icon?.spec ?? defaultSpec(chat)));
    },
  },
  {
    method: "POST",
    path: "/api/sites/icon",
    async handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      const type = ctx.req.headers["content-type"] || "";
      const icon = /^multipart\/form-data/i.test(type)
        ? { spec: null, picture: await uploadedPicture(ctx, type) }
        : { spec: letterSpecOf(await readJson(ctx.req)), picture: null };
      iconsOf(ctx.store).set(chat.id, icon);
      json(ctx.res, 200, { spec: icon.spec, custom: true, colors: ICON_COLORS });
    },
  },
  {
    method: "DELETE",
    path: "/api/sites/icon",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      iconsOf(ctx.store).delete(chat.id);
      json(ctx.res, 200, { spec: null, custom: false, colors: ICON_COLORS });
    },
  },
  {
    method: "GET",
    path: "/api/sites/og",
    handler(ctx) {
      ownChat(ctx, ctx.query.get("chatId") || "");
      ogPicture ??= photoPng(1200, 630);
      sendPicture(ctx.res, "image/png", ogPicture);
    },
  },
];
