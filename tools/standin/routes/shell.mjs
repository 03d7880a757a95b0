// What the main shell calls besides the chat itself: deleting several chats at once, the full-text
// search over titles and messages, the user's memory and its suggestion switch.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { chatSummary } from "../lib/store.mjs";

export const MEMORY_MAX = 2000;
const SEARCH_LIMIT = 50;
const BEFORE = 40;
const AFTER = 80;

/**
 * The user's chats whose title or a message contains `q` (case-insensitive), latest change first. A
 * chat found by a message carries `hit` (that message's id) and `snippet` {text, at, len}: an excerpt
 * of the message with the match at `at` for `len` characters.
 */
export function searchChats(store, userId, q) {
  const needle = q.toLowerCase();
  const found = [];
  const chats = [...store.chats.values()]
    .filter((c) => c.userId === userId)
    .sort((a, b) => b.updated_at - a.updated_at || (a.id < b.id ? 1 : -1));
  for (const chat of chats) {
    let entry = null;
    for (const m of chat.messages) {
      const text = typeof m.content === "string" ? m.content : "";
      const i = text.toLowerCase().indexOf(needle);
      if (i < 0) continue;
      const start = Math.max(0, i - BEFORE);
      const end = Math.min(text.length, i + needle.length + AFTER);
      const excerpt = (start > 0 ? "…" : "") + text.slice(start, end) + (end < text.length ? "…" : "");
      entry = {
        ...chatSummary(chat),
        hit: m.id,
        snippet: { text: excerpt, at: i - start + (start > 0 ? 1 : 0), len: needle.length },
      };
      break;
    }
    if (!entry && chat.title.toLowerCase().includes(needle)) entry = chatSummary(chat);
    if (entry) found.push(entry);
    if (found.length >= SEARCH_LIMIT) break;
  }
  return found;
}

function settingsOf(user) {
  return { memory: user.memory ?? "", memSuggest: user.memSuggest !== false };
}

export const routes = [
  {
    method: "POST",
    path: "/api/chats",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      if (body.action !== "delete") throw new HttpError(400, "Неизвестное действие");
      if (!Array.isArray(body.ids) || body.ids.some((id) => typeof id !== "string"))
        throw new HttpError(400, "Не указаны чаты");
      let deleted = 0;
      for (const id of body.ids) {
        const chat = ctx.store.chats.get(id);
        // Another user's chat counts as not found, and stays.
        if (!chat || chat.userId !== user.id) continue;
        for (const m of chat.messages) ctx.store.messages.delete(m.id);
        ctx.store.chats.delete(id);
        deleted += 1;
      }
      json(ctx.res, 200, { ok: true, deleted });
    },
  },
  {
    method: "GET",
    path: "/api/settings",
    handler(ctx) {
      json(ctx.res, 200, settingsOf(ctx.user()));
    },
  },
  {
    method: "PUT",
    path: "/api/settings",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      if (body.memory !== undefined) {
        if (typeof body.memory !== "string") throw new HttpError(400, "Память должна быть текстом");
        if (body.memory.length > MEMORY_MAX)
          throw new HttpError(400, "Слишком длинный текст - не больше 2 000 символов");
        user.memory = body.memory;
      }
      json(ctx.res, 200, { ok: true, ...settingsOf(user) });
    },
  },
  {
    method: "PUT",
    path: "/api/memory/suggest",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      if (typeof body.off !== "boolean") throw new HttpError(400, "Некорректный запрос");
      user.memSuggest = !body.off;
      json(ctx.res, 200, { ok: true, ...settingsOf(user) });
    },
  },
];
