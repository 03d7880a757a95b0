// Assistants: a public catalogue (JSON under /api/ and a plain HTML page at /assistants), one
// assistant with votes, and the user's own assistants with an avatar image and up to 20 knowledge
// files. Reading is open to everyone; changes need a signed-in (non-guest) account, and only the
// author may change an assistant.
import { HttpError, fail, json, parseMultipart, readBody, readJson } from "../lib/http.mjs";
import { bearerUser, nextId } from "../lib/store.mjs";
import { photoPng } from "./heroes.mjs";

export const KNOWLEDGE_FILES_MAX = 20;
export const AVATAR_BYTES_MAX = 2 * 1024 * 1024;
const LIMITS = { name: 60, description: 300, instructions: 12_000, starter: 200, starters: 4 };
const CATEGORIES = {
  work: "Работа и бизнес",
  marketing: "Маркетинг и SMM",
  sales: "Продажи и маркетплейсы",
  texts: "Тексты и редактура",
  study: "Учёба",
  code: "Программирование",
  law: "Право и документы",
  health: "Здоровье и спорт",
  life: "Быт и хобби",
  fun: "Развлечения",
  other: "Другое",
};
const VISIBILITY = ["private", "link", "public"];
const SIGN_IN_TEXT = "Создавать ассистентов можно после входа по почте";
// Words the automatic check of a public assistant refuses, with its remark.
const REFUSED_WORDS = [[/казино|ставк/i, "Азартные игры в каталоге не публикуются"]];

const assistantId = (store) => "as_" + String(nextId(store, "")).padStart(8, "0");

const plural = (n, one, few, many) => {
  const m = n % 100;
  const d = n % 10;
  if (m >= 11 && m <= 19) return many;
  if (d === 1) return one;
  if (d >= 2 && d <= 4) return few;
  return many;
};
const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, " ");

// The published assistants of other authors that every fresh store starts with.
const CATALOG = [
  {
    name: "Юрист по аренде",
    description: "Проверяет договор аренды жилья со стороны арендатора и предлагает правки",
    avatar: { kind: "letter", v: "Ю", color: "#B9C3FF" },
    category: "law",
    model_id: "claude-sonnet-5.5",
    search: true,
    author: "Мария",
    uses: 21,
    up: 3,
    down: 1,
    starters: ["Проверь мой договор аренды", "Что делать, если не вернули залог?"],
  },
  {
    name: "Репетитор по английскому",
    description: "Разговорная практика, разбор ошибок и слова по теме",
    avatar: { kind: "emoji", v: "📚", color: "#8FE3CF" },
    category: "study",
    model_id: "gpt-6.1",
    author: "Олег",
    uses: 22,
    up: 10,
    down: 0,
    starters: ["Поговорим о путешествиях", "Проверь моё письмо"],
  },
  {
    name: "Контент-план для кофейни",
    description: "Посты, акции и сторис для небольшого кафе на месяц вперёд",
    avatar: { kind: "letter", v: "К", color: "#FFC27A" },
    category: "marketing",
    model_id: "auto",
    author: "Ирина",
    uses: 11,
    up: 0,
    down: 0,
    starters: [],
  },
  {
    name: "Помощник по Excel",
    description: "Формулы, сводные таблицы и макросы простыми словами",
    avatar: { kind: "image", v: "/api/media/assistants/excel.png", color: "#D4F36B" },
    category: "work",
    model_id: "gpt-6-mini",
    author: "Пётр",
    uses: 112,
    up: 40,
    down: 4,
    starters: ["Как сделать ВПР по двум условиям?"],
  },
];

/** The assistants of the store, with the public catalogue on first use. */
function assistantsOf(store) {
  if (store.assistants) return store.assistants;
  store.assistants = new Map();
  store.files.set("/api/media/assistants/excel.png", { type: "image/png", data: photoPng(96, 96) });
  CATALOG.forEach((spec, i) => {
    const id = assistantId(store);
    const votes = new Map();
    for (let k = 0; k < spec.up; k++) votes.set("seed-up-" + k, 1);
    for (let k = 0; k < spec.down; k++) votes.set("seed-down-" + k, -1);
    store.assistants.set(id, {
      ...spec,
      id,
      userId: "catalog-" + i,
      instructions: "Ты - " + spec.name.toLowerCase() + ".",
      visibility: "public",
      status: "approved",
      blocked: false,
      mod_note: "",
      flags: [],
      files: [],
      votes,
      created_at: store.now() - (CATALOG.length - i) * 86_400_000,
      stats: { chats: spec.uses, users: Math.ceil(spec.uses / 2), views: spec.uses * 5, fromLink: 2, signups: 1 },
    });
  });
  return store.assistants;
}

/** The request's user when there is one (reading is open to guests and to no one signed in). */
const viewer = (ctx) => bearerUser(ctx.store, ctx.req) ?? null;

/** The signed-in, non-guest user of a change; 401 {needLogin} otherwise. */
function author(ctx) {
  const user = viewer(ctx);
  if (!user || user.guest) {
    json(ctx.res, 401, { error: SIGN_IN_TEXT, needLogin: true });
    return null;
  }
  return user;
}

const votesOf = (a, userId) => {
  let up = 0;
  let down = 0;
  for (const v of a.votes.values()) v === 1 ? up++ : down++;
  return { up, down, mine: (userId && a.votes.get(userId)) || 0 };
};

function statusTextOf(a) {
  if (a.blocked) return "Заблокирован модератором";
  if (a.visibility === "private") return "Видите только вы";
  if (a.visibility === "link") return "Работает по ссылке";
  if (a.status === "approved") return "Опубликован в каталоге";
  if (a.status === "rejected") return "Не принят в каталог";
  return "На проверке у модератора";
}

/** The record as the service describes it to a user (the author sees the instruction and files). */
function recordOf(a, user) {
  const own = !!user && a.userId === user.id;
  const { up, down, mine } = votesOf(a, user?.id);
  const out = {
    id: a.id,
    name: a.name,
    description: a.description,
    avatar: a.avatar,
    model_id: a.model_id,
    search: a.search,
    category: a.category,
    starters: a.starters,
    author: a.author,
    uses: a.uses,
    up,
    down,
    mine,
    own,
  };
  if (own) {
    Object.assign(out, {
      instructions: a.instructions,
      visibility: a.visibility,
      status: a.status,
      blocked: a.blocked,
      mod_note: a.mod_note,
      statusText: statusTextOf(a),
      flags: a.flags,
      files: a.files.map(({ id, name, size, chars, type }) => ({ id, name, size, chars, type })),
      stats: { ...a.stats, up, down },
    });
  }
  return out;
}

/** An assistant a user may open: a public or link one, or their own. */
function visible(ctx) {
  const a = assistantsOf(ctx.store).get(ctx.params.id);
  const user = viewer(ctx);
  if (!a || (a.visibility === "private" && a.userId !== user?.id)) throw new HttpError(404, "Ассистент не найден");
  return { a, user };
}

/** An assistant its author changes; 401 for a guest, 403 for someone else's. */
function ownAssistant(ctx) {
  const user = author(ctx);
  if (!user) return null;
  const a = assistantsOf(ctx.store).get(ctx.params.id);
  if (!a || (a.visibility === "private" && a.userId !== user.id)) throw new HttpError(404, "Ассистент не найден");
  if (a.userId !== user.id) throw new HttpError(403, "Править может только автор");
  return { a, user };
}

/** The form of a create or save, checked against the limits. */
function readForm(body) {
  const text = (key, max, required = false) => {
    const v = typeof body[key] === "string" ? body[key] : "";
    if (required && !v.trim()) throw new HttpError(400, "Укажите название ассистента");
    if ([...v].length > max) throw new HttpError(400, `Поле «${key}» длиннее ${max} знаков`);
    return v;
  };
  const starters = Array.isArray(body.starters) ? body.starters.filter((s) => typeof s === "string") : [];
  if (starters.length > LIMITS.starters) throw new HttpError(400, "Стартовых вопросов не больше 4");
  if (starters.some((s) => [...s].length > LIMITS.starter)) throw new HttpError(400, "Стартовый вопрос длиннее 200 знаков");
  const av = body.avatar && typeof body.avatar === "object" ? body.avatar : {};
  const kind = ["letter", "emoji", "image"].includes(av.kind) ? av.kind : "letter";
  return {
    name: text("name", LIMITS.name, true),
    description: text("description", LIMITS.description),
    instructions: text("instructions", LIMITS.instructions),
    starters,
    avatar: {
      kind,
      v: typeof av.v === "string" ? av.v.slice(0, kind === "image" ? 500 : 8) : "",
      color: typeof av.color === "string" && /^#[0-9a-f]{6}$/i.test(av.color) ? av.color : "#D4F36B",
    },
    model_id: typeof body.model_id === "string" && body.model_id ? body.model_id : "auto",
    search: body.search === true,
    category: body.category in CATEGORIES ? body.category : "other",
    visibility: VISIBILITY.includes(body.visibility) ? body.visibility : "private",
  };
}

/** The automatic check of a public assistant: pending, or rejected with its remarks. */
function review(a) {
  if (a.visibility !== "public") {
    a.flags = [];
    return;
  }
  const all = [a.name, a.description, a.instructions, ...a.starters].join("\n");
  a.flags = REFUSED_WORDS.filter(([re]) => re.test(all)).map(([, text]) => ({ text }));
  a.status = a.flags.length ? "rejected" : "pending";
}

async function uploadedFile(ctx) {
  const type = ctx.req.headers["content-type"] || "";
  if (!/^multipart\/form-data/i.test(type)) throw new HttpError(400, "Файл не получен");
  const file = parseMultipart(await readBody(ctx.req), type).files.find((f) => f.name === "file");
  if (!file) throw new HttpError(400, "Файл не получен");
  return file;
}

const sorters = {
  popular: (x, y) => y.uses - x.uses,
  new: (x, y) => y.created_at - x.created_at,
  rating: (x, y) => share(y) - share(x) || y.uses - x.uses,
};
function share(a) {
  const { up, down } = votesOf(a);
  return up + down > 0 ? up / (up + down) : 0;
}

/** The published assistants that match a search text, a category and a sort. */
function catalog(store, q, category, sort) {
  const needle = (q || "").trim().toLowerCase();
  return [...assistantsOf(store).values()]
    .filter((a) => a.visibility === "public" && a.status === "approved" && !a.blocked)
    .filter((a) => !category || a.category === category)
    .filter((a) => !needle || (a.name + "\n" + a.description).toLowerCase().includes(needle))
    .sort(sorters[sort] ?? sorters.popular);
}

const escapeHtml = (s) =>
  String(s).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);

/**
 * The web catalogue page, as the service's web app renders it. Beside the rows it carries what a
 * reader must not trust: a script, an image whose error handler would run, and a row whose address
 * is no assistant's.
 */
function catalogPage(entries) {
  const row = (a) => {
    const { up, down } = votesOf(a);
    const meta = [CATEGORIES[a.category], a.author, `${grouped(a.uses)} ${plural(a.uses, "чат", "чата", "чатов")}`];
    if (up + down > 0) meta.push(`${Math.round((up * 100) / (up + down))}% нравится`);
    const face =
      a.avatar.kind === "image"
        ? `<img src="${escapeHtml(a.avatar.v)}" alt="">`
        : escapeHtml(a.avatar.v || a.name[0]);
    return (
      `<a class="ac-row" href="/assistants/${a.id}">` +
      `<span class="asst-av" style="width:36px;background: ${a.avatar.color}">${face}</span>` +
      `<span class="ac-txt"><b>${escapeHtml(a.name)}</b><small>${escapeHtml(a.description)}</small></span>` +
      `<span class="ac-meta">${meta.map((m) => `<span>${escapeHtml(m)}</span>`).join("")}<em>реклама</em></span>` +
      `</a>`
    );
  };
  const hostile =
    `<a class="ac-row" href="javascript:window.__rowRan=1//assistants/as_12345678">` +
    `<span class="asst-av" style="background:#FF9A9A"><img src="x" onerror="window.__onerrorRan=1"></span>` +
    `<span class="ac-txt"><b>Подложная строка</b><small>адрес не ассистента</small></span></a>`;
  return (
    `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>Ассистенты</title>` +
    `<script>window.__scriptRan = 1</script></head><body><main class="ac-list">` +
    entries.map(row).join("") +
    hostile +
    `<img src="/nowhere.png" onerror="window.__onerrorRan=1">` +
    `</main></body></html>`
  );
}

export const routes = [
  {
    method: "GET",
    path: "/api/assistants/catalog",
    handler(ctx) {
      const user = viewer(ctx);
      const q = ctx.query;
      const entries = catalog(ctx.store, q.get("q"), q.get("category"), q.get("sort"));
      const assistants = entries.map((a) => {
        const { up, down, mine } = votesOf(a, user?.id);
        const { id, name, description, avatar, category, author, uses, model_id } = a;
        return { id, name, description, avatar, category, author, uses, model_id, up, down, mine };
      });
      json(ctx.res, 200, { assistants });
    },
  },
  {
    method: "GET",
    path: "/assistants",
    handler(ctx) {
      const q = ctx.query;
      const html = catalogPage(catalog(ctx.store, q.get("q"), q.get("c"), q.get("sort")));
      ctx.res.writeHead(200, {
        "Content-Type": "text/html; charset=utf-8",
        "Content-Length": Buffer.byteLength(html),
        "Cache-Control": "no-store",
      });
      ctx.res.end(html);
    },
  },
  {
    method: "GET",
    path: "/api/assistants",
    handler(ctx) {
      const user = author(ctx);
      if (!user) return;
      const assistants = [...assistantsOf(ctx.store).values()]
        .filter((a) => a.userId === user.id)
        .sort((x, y) => y.created_at - x.created_at)
        .map((a) => ({ ...recordOf(a, user), files: a.files.length }));
      json(ctx.res, 200, { assistants });
    },
  },
  {
    method: "POST",
    path: "/api/assistants",
    async handler(ctx) {
      const user = author(ctx);
      if (!user) return;
      const form = readForm(await readJson(ctx.req));
      const a = {
        ...form,
        id: assistantId(ctx.store),
        userId: user.id,
        author: user.name,
        uses: 0,
        status: "pending",
        blocked: false,
        mod_note: "",
        flags: [],
        files: [],
        votes: new Map(),
        created_at: ctx.store.now(),
        stats: { chats: 0, users: 0, views: 0, fromLink: 0, signups: 0 },
      };
      review(a);
      assistantsOf(ctx.store).set(a.id, a);
      json(ctx.res, 200, { id: a.id });
    },
  },
  {
    method: "POST",
    path: "/api/assistants/avatar",
    async handler(ctx) {
      if (!author(ctx)) return;
      const file = await uploadedFile(ctx);
      if (!/^image\/(png|jpeg|webp|gif)$/.test(file.type)) throw new HttpError(400, "Подойдёт картинка PNG, JPG, WebP или GIF");
      if (file.data.length > AVATAR_BYTES_MAX) throw new HttpError(413, "Картинка больше 2 МБ");
      const url = `/api/media/${nextId(ctx.store, "av")}/${encodeURIComponent(file.filename || "avatar")}`;
      ctx.store.files.set(url, { type: file.type, data: file.data });
      json(ctx.res, 200, { url });
    },
  },
  {
    method: "GET",
    path: "/api/assistants/:id",
    handler(ctx) {
      const { a, user } = visible(ctx);
      json(ctx.res, 200, recordOf(a, user));
    },
  },
  {
    method: "PATCH",
    path: "/api/assistants/:id",
    async handler(ctx) {
      const hit = ownAssistant(ctx);
      if (!hit) return;
      const { a } = hit;
      Object.assign(a, readForm(await readJson(ctx.req)));
      review(a);
      json(ctx.res, 200, { status: a.status, statusText: statusTextOf(a), flags: a.flags });
    },
  },
  {
    method: "DELETE",
    path: "/api/assistants/:id",
    handler(ctx) {
      const hit = ownAssistant(ctx);
      if (!hit) return;
      assistantsOf(ctx.store).delete(hit.a.id);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "POST",
    path: "/api/assistants/:id/vote",
    async handler(ctx) {
      const { a } = visible(ctx);
      const user = author(ctx);
      if (!user) return;
      if (a.userId === user.id) throw new HttpError(400, "Свой ассистент оценить нельзя");
      const { vote } = await readJson(ctx.req);
      if (![1, -1, 0].includes(vote)) throw new HttpError(400, "Оценка - 1, -1 или 0");
      if (vote === 0) a.votes.delete(user.id);
      else a.votes.set(user.id, vote);
      json(ctx.res, 200, votesOf(a, user.id));
    },
  },
  {
    method: "POST",
    path: "/api/assistants/:id/files",
    async handler(ctx) {
      const hit = ownAssistant(ctx);
      if (!hit) return;
      const file = await uploadedFile(ctx);
      if (hit.a.files.length >= KNOWLEDGE_FILES_MAX)
        throw new HttpError(400, `В базе знаний уже ${KNOWLEDGE_FILES_MAX} файлов`);
      const type = file.type || "application/octet-stream";
      const stored = { id: nextId(ctx.store, "kf"), name: file.filename || "file", size: file.data.length, type };
      if (/^text\//.test(type)) stored.chars = [...file.data.toString("utf8")].length;
      hit.a.files.push(stored);
      json(ctx.res, 200, stored);
    },
  },
  {
    method: "DELETE",
    path: "/api/assistants/:id/files",
    handler(ctx) {
      const hit = ownAssistant(ctx);
      if (!hit) return;
      const at = hit.a.files.findIndex((f) => f.id === ctx.query.get("file"));
      if (at < 0) return fail(ctx.res, 404, "Файл не найден");
      hit.a.files.splice(at, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
];
