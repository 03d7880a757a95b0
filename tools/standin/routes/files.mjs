// Uploaded files and media: POST /api/upload (multipart field "file", or the file as the raw body),
// POST /api/transcribe, and GET /api/media/… for what was stored and the model's own media.
import { HttpError, json, parseMultipart, readBody } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { builtinMedia } from "../lib/model.mjs";
import { studioMedia } from "../lib/media.mjs";

/** The uploaded file of a request: multipart (with its text fields) or the raw body. */
async function incomingFile(ctx) {
  const type = ctx.req.headers["content-type"] || "application/octet-stream";
  const body = await readBody(ctx.req);
  if (/^multipart\/form-data/i.test(type)) {
    const { fields, files } = parseMultipart(body, type);
    const file = files.find((f) => f.name === "file");
    if (!file) throw new HttpError(400, "Файл не получен");
    return { name: file.filename || "file", type: file.type, data: file.data, fields };
  }
  const name = ctx.query.get("name") || "file";
  return { name, type: type.split(";")[0].trim(), data: body, fields: {} };
}

const safeName = (name) => name.replace(/[^\p{L}\p{N}._-]+/gu, "_").slice(0, 120) || "file";

export const routes = [
  {
    method: "POST",
    path: "/api/upload",
    async handler(ctx) {
      ctx.user();
      const file = await incomingFile(ctx);
      if (file.data.length === 0) throw new HttpError(400, "Файл пустой");
      const path = `/api/media/${nextId(ctx.store, "f")}/${encodeURIComponent(safeName(file.name))}`;
      ctx.store.files.set(path, { type: file.type, data: file.data });
      const reply = { url: path, name: file.name, type: file.type, size: file.data.length };
      if (file.fields.site === "1") reply.site = true;
      if (file.fields.chatId) reply.chatId = file.fields.chatId;
      json(ctx.res, 200, reply);
    },
  },
  {
    method: "POST",
    path: "/api/transcribe",
    async handler(ctx) {
      ctx.user();
      const file = await incomingFile(ctx);
      if (file.data.length === 0) throw new HttpError(400, "Файл пустой");
      const text = `Расшифровка «${file.name}»: ${file.data.length} байт.`;
      const reply = { text };
      if (file.fields.speakers === "1") reply.segments = [{ speaker: "Спикер 1", text }];
      if (file.fields.summary === "1") reply.summary = "Краткое содержание: " + file.name;
      json(ctx.res, 200, reply);
    },
  },
  {
    method: "GET",
    path: "/api/media/*",
    handler(ctx) {
      const stored = ctx.store.files.get(ctx.url.pathname) ?? builtinMedia[ctx.params.rest] ?? studioMedia[ctx.params.rest];
      if (!stored) throw new HttpError(404, "Файл не найден");
      ctx.res.writeHead(200, {
        "Content-Type": stored.type,
        "Content-Length": stored.data.length,
        "Cache-Control": "private, max-age=3600",
      });
      ctx.res.end(ctx.req.method === "HEAD" ? undefined : stored.data);
    },
  },
];
