// Uploaded files and media: POST /api/upload (multipart field "file", or the file as the raw body),
// POST /api/transcribe (the transcript, its length and a summary chat), and GET /api/media/… for what was stored and the model's own media.
import { HttpError, json, parseMultipart, readBody, sendBytes } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { builtinMedia } from "../lib/model.mjs";
import { storeChat } from "../lib/seed.mjs";
import { studioMedia } from "../lib/media.mjs";

/** The uploaded file of a request: multipart (with its text fields) or the raw body. */
async function incomingFile(ctx) {
  const type = ctx.req.headers["content-type"] || "application/octet-stream";
  const body = await readBody(ctx.req);
  if (/^multipart\/form-data/i.test(type)) {
    const { fields, files } = parseMultipart(body, type);
    const file = files.find((f) => f.name === "file");
    if (!file) throw new HttpError(400, "Файл не получен");
    return {
      name: file.filename || "file",
      type: file.type,
      data: file.data,
      fields,
    };
  }
  const name = ctx.query.get("name") || "file";
  return { name, type: type.split(";")[0].trim(), data: body, fields: {} };
}

const safeName = (name) =>
  name.replace(/[^\p{L}\p{N}._-]+/gu, "_").slice(0, 120) || "file";

// About 28 MB make an hour of mp3; the length of a recording is told from its size at that rate.
const BYTES_PER_MINUTE = (28 * 1024 * 1024) / 60;

/**
 * The transcript of an uploaded recording: its first line names the file and its size; split by
 * speaker, two participants' lines follow. With a summary asked for, a chat with the summary is made
 * (`chatId`), unless a test script sets `summaryError`: then the transcript comes with that text.
 */
function transcription(ctx, user, file) {
  const first = `Расшифровка «${file.name}»: ${file.data.length} байт.`;
  const speakers = file.fields.speakers === "1";
  const text = speakers
    ? [
        first,
        "Спикер 1: Давайте подведём итоги недели.",
        "Спикер 2: Запуск переносим на пятницу.",
      ].join("\n")
    : first;
  const reply = {
    text,
    minutes: Math.max(1, Math.round(file.data.length / BYTES_PER_MINUTE)),
  };
  if (speakers) reply.segments = [{ speaker: "Спикер 1", text: first }];
  if (file.fields.summary !== "1") return reply;
  const summaryError = ctx.script?.summaryError;
  if (typeof summaryError === "string" && summaryError) {
    reply.summaryError = summaryError;
    return reply;
  }
  const summary = `Итоги встречи «${file.name}»\n\n- Решение: запуск в пятницу\n- Задача: подготовить релиз`;
  const chat = storeChat(ctx.store, user.id, {
    title: "Итоги: " + file.name,
    model_id: "gpt-6.1",
    messages: [
      { role: "user", content: "Сделай итоги и задачи по стенограмме" },
      { role: "assistant", content: summary, model_id: "gpt-6.1" },
    ],
  });
  reply.summary = summary;
  reply.chatId = chat.id;
  return reply;
}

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
      const reply = {
        url: path,
        name: file.name,
        type: file.type,
        size: file.data.length,
      };
      if (file.fields.site === "1") reply.site = true;
      if (file.fields.chatId) reply.chatId = file.fields.chatId;
      json(ctx.res, 200, reply);
    },
  },
  {
    method: "POST",
    path: "/api/transcribe",
    async handler(ctx) {
      const user = ctx.user();
      const file = await incomingFile(ctx);
      if (file.data.length === 0) throw new HttpError(400, "Файл пустой");
      json(ctx.res, 200, transcription(ctx, user, file));
    },
  },
  {
    method: "GET",
    path: "/api/media/*",
    handler(ctx) {
      const stored =
        ctx.store.files.get(ctx.url.pathname) ??
        builtinMedia[ctx.params.rest] ??
        studioMedia[ctx.params.rest];
      if (!stored) throw new HttpError(404, "Файл не найден");
      sendBytes(ctx.req, ctx.res, stored.type, stored.data, { "Cache-Control": "private, max-age=3600" });
    },
  },
];
