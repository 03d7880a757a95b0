// The site builder's own routes: saving a manual edit or a restore as a new version of the site,
// private draft links of the saved site, pictures drawn for it, the site's settings (business data
// and theme, written into its files on request), the published site's record with its hosts, and
// the unread leads count. A site is a chat of the kind "site"; its files are the fenced blocks of
// the answers, as the pages read them. In test mode `controlRoutes` give a chat a published site
// and move its hosts from "cert" to "live".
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

const escapeHtml = (s) => String(s).replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);

function siteStore(store) {
  store.sites ??= new Map(); // site id -> {id, chatId, userId, name, status, url, hosts, publishedAt, unread}
  store.siteSettings ??= new Map(); // chat id -> settings
  return store;
}

const SETTINGS_KEYS = ["biz", "services", "theme", "leads", "seo", "metrika"];

function settingsOf(store, chatId) {
  const all = siteStore(store).siteSettings;
  if (!all.has(chatId)) {
    all.set(chatId, {
      biz: {},
      services: [],
      theme: null,
      leads: { email: "", tg: "", emailOk: false },
      seo: { title: "", description: "", noindex: false },
      metrika: "",
    });
  }
  return all.get(chatId);
}

const siteOfChat = (store, chatId) => [...siteStore(store).sites.values()].find((site) => site.chatId === chatId) ?? null;

/** The site record as the pages see it. */
function siteRecord(site) {
  if (!site) return null;
  const { chatId: _c, userId: _u, unread: _n, ...record } = site;
  return structuredClone(record);
}

function ownSite(ctx, id) {
  const user = ctx.user();
  const site = siteStore(ctx.store).sites.get(id);
  if (!site || site.userId !== user.id) throw new HttpError(404, "Сайт не найден");
  return site;
}

function slotsOf(files) {
  const texts = [...files.entries()];
  const html = texts.filter(([p]) => /\.html?$/i.test(p)).map(([, t]) => t);
  const css = texts.filter(([p]) => /\.css$/i.test(p)).map(([, t]) => t);
  return {
    biz: html.some((t) => /\bdata-biz(?:-href|-list)?=/.test(t)),
    theme: css.some((t) => /--c-[a-z-]+\s*:/.test(t)),
    leads: html.some((t) => /\bdata-qelt-lead\b/.test(t)),
  };
}

/** The business data written into a page: the texts of data-biz elements and the price list. */
function applyBiz(text, biz, services) {
  let out = text.replace(
    /(<([a-z0-9]+)\b[^>]*\bdata-biz="([a-z]+)"[^>]*>)([^<]*)(<\/\2>)/gi,
    (all, open, _tag, key, _old, close) => (typeof biz[key] === "string" ? open + escapeHtml(biz[key]) + close : all),
  );
  if (services.length > 0) {
    out = out.replace(/(<([a-z0-9]+)\b[^>]*\bdata-biz-list="services"[^>]*>)[\s\S]*?(<\/\2>)/i, (_all, open, _tag, close) => {
      const cards = services.map(
        (s) =>
          `<div class="card" data-biz-item><span data-biz-f="name">${escapeHtml(s.name)}</span>` +
          `<b data-biz-f="price">${escapeHtml(s.price)}</b><small data-biz-f="note">${escapeHtml(s.note)}</small></div>`,
      );
      return open + "\n" + cards.join("\n") + "\n" + close;
    });
  }
  return out;
}

const HEX = /^#[0-9A-Fa-f]{6}$/;
const THEME_VARS = [
  ["--c-bg", "bg"],
  ["--c-surface", "surface"],
  ["--c-text", "text"],
  ["--c-muted", "muted"],
  ["--c-accent", "accent"],
  ["--c-accent-text", "accentText"],
];
const SERIF = ["PT Serif", "Lora", "Playfair Display"];
const FONTS = ["Inter", "Manrope", "Montserrat", "Rubik", "Nunito", "PT Sans", "PT Serif", "Lora", "Playfair Display", "Oswald", "Comfortaa"];
const stackOf = (font) =>
  FONTS.includes(font)
    ? `"${font}", ${SERIF.includes(font) ? "Georgia, serif" : "system-ui, sans-serif"}`
    : 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';

/** The theme written into a style sheet's variables; only colours as #RRGGBB and known fonts. */
function applyTheme(text, theme) {
  let out = text;
  const set = (name, value) => {
    out = out.replace(new RegExp("(" + name + "\\s*:)[^;}]*", "g"), "$1" + value);
  };
  for (const [name, key] of THEME_VARS) if (HEX.test(theme[key] ?? "")) set(name, theme[key]);
  if (typeof theme.fontHead === "string") set("--font-head", stackOf(theme.fontHead));
  if (typeof theme.fontBody === "string") set("--font-body", stackOf(theme.fontBody));
  return out;
}

/** Stores the changed files as a new version: a marked question and an answer with the files. */
function storeVersion(ctx, chat, note, files, attachments = []) {
  const question = storeMessage(ctx.store, chat.id, { role: "user", content: "✎ " + note, attachments });
  const answer = storeMessage(ctx.store, chat.id, {
    role: "assistant",
    model_id: chat.model_id,
    content: files.map((f) => fencedFile(f.path, f.content)).join("\n\n"),
  });
  chat.messages.push(question, answer);
  chat.updated_at = ctx.store.now();
  return [question, answer].map(messageRecord);
}

export const controlRoutes = [
  {
    // Gives a chat a published site: {chatId, name, status, hosts: [{kind, status}], unread}.
    method: "POST",
    path: "/__standin/sites",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ctx.store.chats.get(String(body.chatId ?? ""));
      if (!chat) throw new HttpError(404, "Чат не найден");
      const name = typeof body.name === "string" && body.name ? body.name : "site" + chat.id;
      const host = `${name}.${SITE_DOMAIN}`;
      const site = {
        id: nextId(ctx.store, "s"),
        chatId: chat.id,
        userId: chat.userId,
        name,
        status: typeof body.status === "string" ? body.status : "live",
        url: "https://" + host,
        hosts: (Array.isArray(body.hosts) ? body.hosts : [{ kind: "free", status: "live" }]).map((h) => ({
          kind: h.kind ?? "free",
          host: h.host ?? host,
          url: "https://" + (h.host ?? host),
          status: h.status ?? "live",
          error: "",
          records: [],
          apex: false,
        })),
        publishedAt: typeof body.publishedAt === "number" ? body.publishedAt : ctx.store.now(),
        order: null,
        buyDomains: false,
        mock: true,
        unread: typeof body.unread === "number" ? body.unread : 0,
      };
      siteStore(ctx.store).sites.set(site.id, site);
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
  {
    // The certificates are issued and the DNS records found: every waiting host goes live.
    method: "POST",
    path: "/__standin/sites/live",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const site = siteStore(ctx.store).sites.get(String(body.id ?? ""));
      if (!site) throw new HttpError(404, "Сайт не найден");
      for (const h of site.hosts) if (h.status === "cert" || h.status === "dns") h.status = "live";
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
];

/** The domain under which free addresses are given. */
export const SITE_DOMAIN = "site.localhost";

export const routes = [
  {
    method: "GET",
    path: "/api/sites",
    handler(ctx) {
      ctx.user();
      const chatId = ctx.query.get("chat") || "none";
      const site = chatId === "none" ? null : siteOfChat(ctx.store, ownChat(ctx, chatId).id);
      json(ctx.res, 200, { site: siteRecord(site), soon: false, domain: SITE_DOMAIN, buyDomains: false });
    },
  },
  {
    method: "GET",
    path: "/api/sites/leads",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      json(ctx.res, 200, { unread: siteOfChat(ctx.store, chat.id)?.unread ?? 0, leads: [] });
    },
  },
  {
    method: "GET",
    path: "/api/sites/settings",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      json(ctx.res, 200, { settings: structuredClone(settingsOf(ctx.store, chat.id)), slots: slotsOf(latestFiles(chat)) });
    },
  },
  {
    method: "POST",
    path: "/api/sites/settings",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const settings = settingsOf(ctx.store, chat.id);
      const patch = body.patch && typeof body.patch === "object" ? body.patch : {};
      for (const key of SETTINGS_KEYS) if (patch[key] !== undefined) settings[key] = structuredClone(patch[key]);
      if (body.apply !== "biz" && body.apply !== "theme") return json(ctx.res, 200, { settings });
      const files = latestFiles(chat);
      const slots = slotsOf(files);
      const changed = [];
      for (const [path, text] of files) {
        const next =
          body.apply === "biz"
            ? /\.html?$/i.test(path)
              ? applyBiz(text, settings.biz ?? {}, Array.isArray(settings.services) ? settings.services : [])
              : text
            : /\.css$/i.test(path)
              ? applyTheme(text, settings.theme ?? {})
              : text;
        if (next !== text) changed.push({ path, content: next });
      }
      const note = body.apply === "biz" ? "Данные бизнеса на сайте" : "Оформление сайта";
      const messages = changed.length > 0 ? storeVersion(ctx, chat, note, changed) : [];
      const hits = body.apply === "biz" ? { bizHits: slots.biz } : { themeHits: slots.theme };
      json(ctx.res, 200, { ...hits, changed: changed.map((f) => f.path), messages, settings });
    },
  },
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
      json(ctx.res, 200, { messages: storeVersion(ctx, chat, note, files, attachments) });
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
  {
    method: "GET",
    path: "/api/sites/:id",
    handler(ctx) {
      json(ctx.res, 200, { site: siteRecord(ownSite(ctx, ctx.params.id)) });
    },
  },
  {
    method: "POST",
    path: "/api/sites/:id",
    async handler(ctx) {
      const site = ownSite(ctx, ctx.params.id);
      const body = await readJson(ctx.req);
      if (body.action === "republish") site.publishedAt = ctx.store.now();
      else if (body.action === "restore") {
        site.status = "live";
        site.publishedAt = ctx.store.now();
      } else throw new HttpError(400, "Неизвестное действие");
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
];
