// The site builder's own routes: saving a manual edit or a restore as a new version of the site,
// private draft links of the saved site, and pictures drawn for it. A site is a chat of the kind
// "site"; its files are the fenced blocks of the answers, as the pages read them.
import { randomBytes } from "node:crypto";
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { storeMessage } from "../lib/seed.mjs";
import { messageRecord, ownChat } from "./chats.mjs";

const RATIOS = ["16:9", "4:3", "1:1", "3:4", "9:16"];

const MIME = {
  html: "text/html",
  htm: "text/html",
  css: "text/css",
  js: "text/javascript",
  mjs: "text/javascript",
  json: "application/json",
  svg: "image/svg+xml",
  txt: "text/plain",
};

const extensionOf = (path) => /\.([A-Za-z0-9]+)$/.exec(path)?.[1].toLowerCase() ?? "";

/** A path a site may hold: relative, plain characters, never climbing out. */
const isSitePath = (path) =>
  typeof path === "string" && /^[A-Za-z0-9_@.\-/]+$/.test(path) && !path.includes("..") && !path.startsWith("/");

/** A fenced block for a file: longer than any run of backquotes inside it. */
function fencedFile(path, content) {
  const longest = Math.max(0, ...(content.match(/`+/g) ?? []).map((run) => run.length));
  const ticks = "`".repeat(Math.max(3, longest + 1));
  return `${ticks}${extensionOf(path) || "text"} ${path}\n${content}\n${ticks}`;
}

/** The latest text of every file of the chat's finished answers (the path as the info's word). */
function latestFiles(chat) {
  const files = new Map();
  for (const m of chat.messages) {
    if (m.role !== "assistant" || m.status === "error") continue;
    const lines = m.content.split("\n");
    for (let i = 0; i < lines.length; i++) {
      const open = /^(`{3,})(\S*)\s+(?:path\s*=\s*)?"?([^\s"`]+)"?\s*$/.exec(lines[i]);
      if (!open) continue;
      const closer = new RegExp("^`{" + open[1].length + ",}\\s*$");
      let end = i + 1;
      while (end < lines.length && !closer.test(lines[end])) end++;
      if (end >= lines.length) break;
      if (isSitePath(open[3])) files.set(open[3], lines.slice(i + 1, end).join("\n"));
      i = end;
    }
  }
  return files;
}

function drafts(store) {
  store.siteDrafts ??= new Map(); // link token -> chat id
  return store.siteDrafts;
}

const escapeXml = (s) => s.replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);

/** A drawn picture: a gradient with the prompt written on it, at the ratio's size. */
function drawnPicture(prompt, ratio) {
  const [a, b] = ratio.split(":").map(Number);
  const w = 1200;
  const h = Math.round((w * b) / a);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">` +
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#7c3aed"/>` +
    `<stop offset="1" stop-color="#f59e0b"/></linearGradient></defs><rect width="100%" height="100%" fill="url(#g)"/>` +
    `<text x="50%" y="50%" fill="#fff" font-size="48" font-family="sans-serif" text-anchor="middle">` +
    `${escapeXml(Array.from(prompt).slice(0, 60).join(""))}</text></svg>`;
  return { data: Buffer.from(svg, "utf8"), w, h };
}

export const routes = [
  {
    method: "POST",
    path: "/api/sites/edit",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const files = Array.isArray(body.files) ? body.files : [];
      if (files.length === 0) throw new HttpError(400, "Нет изменённых файлов");
      for (const f of files) {
        if (!f || !isSitePath(f.path) || typeof f.content !== "string")
          throw new HttpError(400, "Недопустимый файл: " + String(f?.path ?? ""));
      }
      const note = typeof body.note === "string" && body.note.trim() ? body.note.trim() : "Правка вручную";
      const attachments = Array.isArray(body.attachments)
        ? body.attachments.filter((a) => a && typeof a === "object" && typeof a.url === "string")
        : [];
      const question = storeMessage(ctx.store, chat.id, { role: "user", content: "✎ " + note, attachments });
      const answer = storeMessage(ctx.store, chat.id, {
        role: "assistant",
        model_id: chat.model_id,
        content: files.map((f) => fencedFile(f.path, f.content)).join("\n\n"),
      });
      chat.messages.push(question, answer);
      chat.updated_at = ctx.store.now();
      json(ctx.res, 200, { messages: [question, answer].map(messageRecord) });
    },
  },
  {
    method: "POST",
    path: "/api/sites/preview",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const page = typeof body.page === "string" && body.page ? body.page : "index.html";
      if (!isSitePath(page)) throw new HttpError(400, "Недопустимая страница");
      const token = randomBytes(12).toString("base64url");
      drafts(ctx.store).set(token, chat.id);
      // Drafts live on the service's bare host, not on the app's: the site's pages never run with
      // the web app's origin.
      const port = /:(\d+)$/.exec(ctx.req.headers.host || "")?.[1];
      const scheme = ctx.app.secure ? "https" : "http";
      const url = `${scheme}://localhost${port ? ":" + port : ""}/api/sites/draft/${token}/${page}`;
      json(ctx.res, 200, { url });
    },
  },
  {
    method: "GET",
    path: "/api/sites/draft/:token/*",
    handler(ctx) {
      const chat = ctx.store.chats.get(drafts(ctx.store).get(ctx.params.token));
      const path = ctx.params.rest || "index.html";
      const content = chat ? latestFiles(chat).get(path) : undefined;
      if (content === undefined) throw new HttpError(404, "Страница не найдена");
      const data = Buffer.from(content, "utf8");
      ctx.res.writeHead(200, {
        "Content-Type": (MIME[extensionOf(path)] ?? "application/octet-stream") + "; charset=utf-8",
        "Content-Length": data.length,
        "Cache-Control": "no-store",
      });
      ctx.res.end(ctx.req.method === "HEAD" ? undefined : data);
    },
  },
  {
    method: "GET",
    path: "/api/sites/image",
    handler(ctx) {
      ownChat(ctx, ctx.query.get("chatId") || "");
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "POST",
    path: "/api/sites/image",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      ownChat(ctx, String(body.chatId ?? ""));
      const prompt = typeof body.prompt === "string" ? body.prompt.trim() : "";
      if (Array.from(prompt).length < 3) throw new HttpError(400, "Опишите, что нарисовать");
      const ratio = RATIOS.includes(body.ratio) ? body.ratio : "16:9";
      const { data, w, h } = drawnPicture(prompt, ratio);
      const id = nextId(ctx.store, "f");
      const url = `/api/media/${id}/ai-${id}.svg`;
      ctx.store.files.set(url, { type: "image/svg+xml", data });
      json(ctx.res, 200, { name: `img/ai-${id}.svg`, url, size: data.length, w, h });
    },
  },
];
