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
  store.siteLeads ??= new Map(); // chat id -> leads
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
      leads: { email: "", tg: true, emailOk: "" },
      seo: { title: "", description: "", noindex: false },
      metrika: "",
    });
  }
  return all.get(chatId);
}

/** The settings as the pages see them: the mail code stays at the service. */
function publicSettings(settings) {
  const copy = structuredClone(settings);
  delete copy.leads.code;
  return copy;
}

function leadsOf(store, chatId) {
  const all = siteStore(store).siteLeads;
  if (!all.has(chatId)) all.set(chatId, []);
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

/** The site a test hook names by its id or its chat. */
function hookSite(store, body) {
  const site = body.chatId ? siteOfChat(store, String(body.chatId)) : siteStore(store).sites.get(String(body.id ?? ""));
  if (!site) throw new HttpError(404, "Сайт не найден");
  return site;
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
        hosts: (Array.isArray(body.hosts) ? body.hosts : [{ kind: "free", status: "live" }]).map((h) =>
          hostRecord(h.kind ?? "free", h.host ?? host, h.status ?? "live"),
        ),
        publishedAt: typeof body.publishedAt === "number" ? body.publishedAt : ctx.store.now(),
        order: body.order ?? null,
        buyDomains: body.buyDomains ?? BUY_DOMAINS,
        mock: true,
        unread: typeof body.unread === "number" ? body.unread : 0,
      };
      siteStore(ctx.store).sites.set(site.id, site);
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
  {
    // Adds leads to a chat's site: {chatId, leads: [{data, page, read, spam, spamWhy}], tgLinked}.
    method: "POST",
    path: "/__standin/sites/leads",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ctx.store.chats.get(String(body.chatId ?? ""));
      if (!chat) throw new HttpError(404, "Чат не найден");
      const list = leadsOf(ctx.store, chat.id);
      for (const l of Array.isArray(body.leads) ? body.leads : []) {
        list.unshift({
          id: nextId(ctx.store, "l"),
          data: l.data ?? {},
          page: l.page ?? "/",
          createdAt: l.createdAt ?? ctx.store.now(),
          read: l.read === true,
          spam: l.spam === true,
          spamWhy: l.spamWhy ?? [],
        });
      }
      if (typeof body.tgLinked === "boolean") settingsOf(ctx.store, chat.id).leads.tgLinked = body.tgLinked;
      json(ctx.res, 200, { leads: structuredClone(list) });
    },
  },
  {
    // Sets a host's state ({id, kind, status, error}) and the domain order ({id, order}).
    method: "POST",
    path: "/__standin/sites/state",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const site = hookSite(ctx.store, body);
      if (typeof body.status === "string") {
        const host = site.hosts.find((h) => h.kind === (body.kind ?? "free"));
        if (!host) throw new HttpError(404, "Нет такого адреса");
        host.status = body.status;
        host.error = typeof body.error === "string" ? body.error : "";
      }
      if (body.order !== undefined) site.order = body.order;
      if (typeof body.buyDomains === "boolean") site.buyDomains = body.buyDomains;
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
  {
    // The certificates are issued and the DNS records found: every waiting host goes live ({id} or {chatId}).
    method: "POST",
    path: "/__standin/sites/live",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const site = hookSite(ctx.store, body);
      for (const h of site.hosts) if (h.status === "cert" || h.status === "dns") h.status = "live";
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
];

/** The domain under which free addresses are given. */
export const SITE_DOMAIN = "site.localhost";
const BUY_DOMAINS = true;
const DOMAIN_RE = /^(?=.{4,253}$)([a-z0-9\u0430-\u044f\u0451](?:[a-z0-9\u0430-\u044f\u0451-]{0,61}[a-z0-9\u0430-\u044f\u0451])?\.)+[a-z\u0430-\u044f\u0451]{2,}$/;
const RESERVED = new Set(["www", "admin", "api", "mail"]);

/** Whether a free address name can be taken. */
function nameCheck(store, name) {
  if (!/^[a-z0-9-]{1,40}$/.test(name) || name.startsWith("-") || name.endsWith("-"))
    return { ok: false, error: "Только латинские буквы, цифры и дефис, не с краю" };
  if (name.length < 3) return { ok: false, error: "Не короче 3 символов" };
  if (RESERVED.has(name) || [...siteStore(store).sites.values()].some((site) => site.name === name))
    return { ok: false, error: "Адрес занят - попробуйте другой" };
  return { ok: true, error: "" };
}

/** A host of a site; an apex own domain needs two A records, a sub-domain one CNAME. */
function hostRecord(kind, host, status) {
  const apex = kind !== "free" && host.split(".").length === 2;
  const records =
    kind === "own"
      ? apex
        ? [
            { type: "A", name: "@", value: "203.0.113.10" },
            { type: "A", name: "www", value: "203.0.113.10" },
          ]
        : [{ type: "CNAME", name: host.split(".")[0], value: "sites." + SITE_DOMAIN + "." }]
      : [];
  return { kind, host, url: "https://" + host, status, error: "", records, apex };
}

export const routes = [
  {
    method: "GET",
    path: "/api/sites",
    handler(ctx) {
      const user = ctx.user();
      if (!ctx.query.has("chat")) {
        const sites = [...siteStore(ctx.store).sites.values()]
          .filter((site) => site.userId === user.id)
          .map((site) => ({ ...siteRecord(site), chatId: site.chatId }));
        return json(ctx.res, 200, { sites, domain: SITE_DOMAIN });
      }
      const chatId = ctx.query.get("chat") || "none";
      const site = chatId === "none" ? null : siteOfChat(ctx.store, ownChat(ctx, chatId).id);
      json(ctx.res, 200, { site: siteRecord(site), soon: false, domain: SITE_DOMAIN, buyDomains: BUY_DOMAINS });
    },
  },
  {
    method: "GET",
    path: "/api/sites/storage",
    handler(ctx) {
      const user = ctx.user();
      const used = [...siteStore(ctx.store).sites.values()].filter((site) => site.userId === user.id).length * 1_200_000;
      const quota = 500 * 1024 * 1024;
      const level = used / quota > 0.9 ? "full" : used / quota > 0.7 ? "high" : "ok";
      json(ctx.res, 200, { used, quota, label: `${(used / 1048576).toFixed(1)} из 500 МБ`, level });
    },
  },
  {
    method: "GET",
    path: "/api/sites/name",
    handler(ctx) {
      ctx.user();
      json(ctx.res, 200, nameCheck(ctx.store, ctx.query.get("name") || ""));
    },
  },
  {
    method: "POST",
    path: "/api/sites",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const name = String(body.name ?? "");
      const check = nameCheck(ctx.store, name);
      if (!check.ok) throw new HttpError(400, check.error);
      if (siteOfChat(ctx.store, chat.id)) throw new HttpError(409, "Этот сайт уже опубликован");
      const host = `${name}.${SITE_DOMAIN}`;
      const site = {
        id: nextId(ctx.store, "s"),
        chatId: chat.id,
        userId: user.id,
        name,
        status: "live",
        url: "https://" + host,
        hosts: [hostRecord("free", host, "cert")],
        publishedAt: ctx.store.now(),
        order: null,
        buyDomains: BUY_DOMAINS,
        mock: true,
        unread: 0,
      };
      siteStore(ctx.store).sites.set(site.id, site);
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
  {
    method: "GET",
    path: "/api/sites/domains",
    handler(ctx) {
      ctx.user();
      const q = (ctx.query.get("q") || "").trim().toLowerCase();
      const base = q.replace(/\.(ru|рф)$/u, "").replace(/[^a-z0-9\u0430-\u044f\u0451-]/gu, "");
      if (!base) throw new HttpError(400, "Введите имя домена");
      const cyrillic = /[\u0430-\u044f\u0451]/u.test(base);
      const names = cyrillic ? [base + ".рф"] : [base + ".ru", base + "-online.ru"];
      const offers = names.map((domain) =>
        base.includes("taken") && !domain.includes("-online")
          ? { domain, buyable: false, price: 0, renew: 0, note: "Домен уже занят" }
          : { domain, buyable: true, price: domain.endsWith(".рф") ? 990 : 1290, renew: 1890, note: "" },
      );
      json(ctx.res, 200, { offers });
    },
  },
  {
    method: "POST",
    path: "/api/sites/domains",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const site = ownSite(ctx, String(body.siteId ?? ""));
      if (body.consent !== true) throw new HttpError(400, "Нужно согласие на передачу данных регистратору");
      const r = body.registrant && typeof body.registrant === "object" ? body.registrant : {};
      const need = r.kind === "org" ? ["org", "inn", "legalAddress", "phone", "email"] : ["name", "passport", "birth", "address", "phone", "email"];
      const missing = need.filter((k) => typeof r[k] !== "string" || !r[k].trim());
      if (missing.length > 0) throw new HttpError(400, "Заполните все поля администратора домена");
      const domain = String(body.domain ?? "");
      // The registrant goes to the registrar only; the order keeps the domain and its status.
      site.order = { status: "created", domain };
      json(ctx.res, 200, { url: `https://pay.localhost/order/${site.id}?domain=${encodeURIComponent(domain)}` });
    },
  },
  {
    method: "GET",
    path: "/api/sites/leads",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      const leads = leadsOf(ctx.store, chat.id);
      const stored = siteOfChat(ctx.store, chat.id)?.unread ?? 0;
      const unread = stored + leads.filter((l) => !l.read && !l.spam).length;
      const reply = { leads: structuredClone(leads), unread, tgLinked: settingsOf(ctx.store, chat.id).leads.tgLinked === true };
      if (ctx.query.get("link") === "1") reply.tgLink = "https://t.me/qelt_leads_bot?start=" + chat.id;
      json(ctx.res, 200, reply);
    },
  },
  {
    method: "POST",
    path: "/api/sites/leads",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const all = siteStore(ctx.store).siteLeads;
      const leads = leadsOf(ctx.store, chat.id);
      if (body.action === "read") {
        for (const l of leads) l.read = true;
        const site = siteOfChat(ctx.store, chat.id);
        if (site) site.unread = 0;
      } else if (body.action === "delete" || body.action === "notspam") {
        const lead = leads.find((l) => l.id === body.id);
        if (!lead) throw new HttpError(404, "Заявка не найдена");
        if (body.action === "delete") all.set(chat.id, leads.filter((l) => l !== lead));
        else Object.assign(lead, { spam: false, spamWhy: [] });
      } else throw new HttpError(400, "Неизвестное действие");
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/sites/settings",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.query.get("chatId") || "");
      json(ctx.res, 200, { settings: publicSettings(settingsOf(ctx.store, chat.id)), slots: slotsOf(latestFiles(chat)) });
    },
  },
  {
    method: "POST",
    path: "/api/sites/settings",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const settings = settingsOf(ctx.store, chat.id);
      if (body.action === "mailCode") {
        if (!settings.leads.email) throw new HttpError(400, "Сначала укажите почту");
        settings.leads.code = String(100000 + (ctx.store.now() % 900000));
        return json(ctx.res, 200, { mail: false });
      }
      if (body.action === "mailConfirm") {
        if (!settings.leads.code || String(body.code ?? "") !== settings.leads.code)
          throw new HttpError(400, "Неверный код - проверьте письмо");
        settings.leads.emailOk = settings.leads.email;
        delete settings.leads.code;
        return json(ctx.res, 200, { settings: publicSettings(settings) });
      }
      const patch = body.patch && typeof body.patch === "object" ? body.patch : {};
      if (patch.leads && typeof patch.leads === "object") {
        const { email, tg } = patch.leads;
        const next = { ...settings.leads };
        if (typeof email === "string") {
          const clean = email.trim().toLowerCase();
          if (clean && !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(clean)) throw new HttpError(400, "Проверьте адрес почты");
          if (clean !== next.email) Object.assign(next, { email: clean, emailOk: "", code: undefined });
        }
        if (tg !== undefined) next.tg = tg;
        patch.leads = next;
      }
      for (const key of SETTINGS_KEYS) if (patch[key] !== undefined) settings[key] = structuredClone(patch[key]);
      if (body.apply !== "biz" && body.apply !== "theme") return json(ctx.res, 200, { settings: publicSettings(settings) });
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
      json(ctx.res, 200, { ...hits, changed: changed.map((f) => f.path), messages, settings: publicSettings(settings) });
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
      switch (body.action) {
        case "republish":
          site.publishedAt = ctx.store.now();
          break;
        case "restore":
          site.status = "live";
          site.publishedAt = ctx.store.now();
          break;
        case "unpublish":
          site.status = "off";
          break;
        case "delete":
          siteStore(ctx.store).sites.delete(site.id);
          return json(ctx.res, 200, { ok: true });
        case "attach": {
          const domain = String(body.domain ?? "").trim().toLowerCase();
          if (!DOMAIN_RE.test(domain)) throw new HttpError(400, "Проверьте домен: например, example.ru");
          if (site.hosts.some((h) => h.kind !== "free")) throw new HttpError(409, "К сайту уже подключён домен");
          site.hosts.push(hostRecord("own", domain, "dns"));
          break;
        }
        case "detach":
          site.hosts = site.hosts.filter((h) => h.kind !== "own");
          break;
        case "retry":
          for (const h of site.hosts) if (h.status === "error") Object.assign(h, { status: h.kind === "free" ? "cert" : "dns", error: "" });
          break;
        default:
          throw new HttpError(400, "Неизвестное действие");
      }
      json(ctx.res, 200, { site: siteRecord(site) });
    },
  },
];
