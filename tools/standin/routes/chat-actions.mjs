// The actions on chat messages: answer variants (an answer answered again keeps the earlier answers
// as variants to switch between), question versions (a question edited into a new branch: a forked
// chat), and the export of one answer as a file. GET /api/chats/<id> reports both maps through
// `chatVariants`.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { docx, pdf } from "../lib/officefiles.mjs";
import { messageRecord, ownChat, ownMessage } from "./chats.mjs";
import { routes as workRoutes } from "./work.mjs";

const VARIANT_FIELDS = ["content", "reasoning", "model_id", "sources", "media", "status", "error", "params"];

const snapshot = (m) => structuredClone(Object.fromEntries(VARIANT_FIELDS.map((k) => [k, m[k]])));

/** The new answer `fresh` replaces `old`: the earlier answers stay as its variants, it is the newest. */
export function carryVariants(store, old, fresh) {
  store.variants ??= new Map();
  const v = store.variants.get(old.id) ?? { items: [null], n: 1 };
  v.items[v.n - 1] = snapshot(old);
  v.items.push(null);
  v.n = v.items.length;
  store.variants.delete(old.id);
  store.variants.set(fresh.id, v);
}

/** A question of `chat` was sent: when the chat was forked for an edit, it is a new version. */
export function noteQuestion(store, chat, question) {
  const family = chat.forkFamily;
  if (!family) return;
  delete chat.forkFamily;
  family.chats.push(chat.id);
  family.msgs.push(question.id);
}

/** The `alts`, `versions` and `branches` of a chat's details. */
export function chatVariants(store, chat) {
  const alts = {};
  for (const m of chat.messages) {
    const v = store.variants?.get(m.id);
    if (v) alts[m.id] = { n: v.n, total: v.items.length };
  }
  const versions = {};
  let branches = [];
  for (const f of store.families ?? []) {
    const at = f.chats.indexOf(chat.id);
    if (at < 0 || f.chats.length < 2) continue;
    versions[f.msgs[at]] = { n: at + 1, total: f.chats.length, chats: [...f.chats], msgs: [...f.msgs] };
    if (branches.length === 0) branches = f.chats.map((id) => ({ id }));
  }
  return { alts, versions, branches };
}

function messageText(m) {
  return (m.content ?? "").split("\n");
}

/** The table lines of a Markdown text as CSV rows, or every line when it has no table. */
function csvOf(text) {
  const rows = text
    .split("\n")
    .filter((l) => /^\s*\|.*\|\s*$/.test(l) && !/^\s*\|?\s*:?-{2,}[-:|\s]*$/.test(l))
    .map((l) =>
      l
        .trim()
        .replace(/^\||\|$/g, "")
        .split("|")
        .map((c) => c.trim())
        .join(";"),
    );
  return "\uFEFF" + (rows.length ? rows : text.split("\n")).join("\n");
}

const EXPORTS = {
  md: (m) => ({ type: "text/markdown; charset=utf-8", data: Buffer.from(m.content ?? "", "utf8") }),
  csv: (m) => ({ type: "text/csv; charset=utf-8", data: Buffer.from(csvOf(m.content ?? ""), "utf8") }),
  docx: (m) => ({
    type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    data: docx(messageText(m)),
  }),
  "report-docx": (m) => ({
    type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    data: docx(["Отчёт", ...messageText(m)]),
  }),
  "report-pdf": (m) => ({ type: "application/pdf", data: pdf("Отчёт", (m.content ?? "").split("\n")[0]) }),
};

const notesExport = workRoutes.find((r) => r.method === "GET" && r.path === "/api/export/:id");

export const routes = [
  {
    method: "POST",
    path: "/api/messages/:id/variant",
    async handler(ctx) {
      const message = ownMessage(ctx, ctx.params.id);
      const body = await readJson(ctx.req);
      const v = ctx.store.variants?.get(message.id);
      if (!v) throw new HttpError(404, "У ответа нет других вариантов");
      const n = body.n;
      if (!Number.isInteger(n) || n < 1 || n > v.items.length) throw new HttpError(400, "Нет такого варианта");
      if (ctx.store.gens.has(message.id)) throw new HttpError(409, "Ответ ещё пишется");
      v.items[v.n - 1] = snapshot(message);
      Object.assign(message, structuredClone(v.items[n - 1]));
      v.n = n;
      json(ctx.res, 200, { message: messageRecord(message), n, total: v.items.length });
    },
  },
  {
    // A question edited into a new branch: a new chat with the messages before the question.
    method: "POST",
    path: "/api/fork",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      const at = chat.messages.findIndex((m) => m.id === body.messageId && m.role === "user");
      if (at < 0) throw new HttpError(404, "Сообщение не найдено");
      const store = ctx.store;
      const fork = {
        ...chat,
        id: nextId(store, "c"),
        share: null,
        updated_at: store.now(),
        messages: [],
      };
      const ids = new Map();
      for (const m of chat.messages.slice(0, at)) {
        const copy = { ...structuredClone(m), id: nextId(store, "m"), chatId: fork.id };
        ids.set(m.id, copy.id);
        if (copy.group_id) copy.group_id = ids.get(copy.group_id) ?? null;
        store.messages.set(copy.id, copy);
        fork.messages.push(copy);
      }
      store.chats.set(fork.id, fork);
      store.families ??= [];
      const question = chat.messages[at];
      let family = store.families.find((f) => f.msgs.includes(question.id));
      if (!family) {
        family = { chats: [chat.id], msgs: [question.id] };
        store.families.push(family);
      }
      fork.forkFamily = family;
      json(ctx.res, 200, { chatId: fork.id, attachments: structuredClone(question.attachments ?? []) });
    },
  },
  {
    // One answer as a file; other ids are notes (the notes' own export).
    method: "GET",
    path: "/api/export/:id",
    handler(ctx) {
      if (!ctx.store.messages.has(ctx.params.id)) return notesExport.handler(ctx);
      const message = ownMessage(ctx, ctx.params.id);
      const make = EXPORTS[ctx.query.get("f") ?? ""];
      if (!make) throw new HttpError(400, "Неизвестный формат");
      const { type, data } = make(message);
      ctx.res.writeHead(200, { "Content-Type": type, "Content-Length": data.length });
      ctx.res.end(data);
    },
  },
];
