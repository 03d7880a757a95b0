// Chats and their messages: the list, one chat's details, rename/pin/delete, and single messages.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { chatSummary } from "../lib/store.mjs";
import { searchChats } from "./shell.mjs";
import { chatVariants } from "./chat-actions.mjs";

export function ownChat(ctx, id) {
  const user = ctx.user();
  const chat = ctx.store.chats.get(id);
  if (!chat || chat.userId !== user.id) throw new HttpError(404, "Чат не найден");
  return chat;
}

export function ownMessage(ctx, id) {
  const user = ctx.user();
  const message = ctx.store.messages.get(id);
  const chat = message && ctx.store.chats.get(message.chatId);
  if (!chat || chat.userId !== user.id) throw new HttpError(404, "Сообщение не найдено");
  return message;
}

/** A message as the pages see it (without the stand-in's own bookkeeping). */
export function messageRecord(m) {
  const { chatId: _chatId, ...record } = m;
  return structuredClone(record);
}

export const routes = [
  {
    method: "GET",
    path: "/api/chats",
    handler(ctx) {
      const user = ctx.user();
      const q = (ctx.query.get("q") || "").trim();
      if (q) return json(ctx.res, 200, { chats: searchChats(ctx.store, user.id, q) });
      const chats = [...ctx.store.chats.values()]
        .filter((c) => c.userId === user.id)
        .sort((a, b) => b.updated_at - a.updated_at || (a.id < b.id ? 1 : -1))
        .map(chatSummary);
      json(ctx.res, 200, { chats });
    },
  },
  {
    method: "GET",
    path: "/api/chats/:id",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.params.id);
      const { alts, versions, branches } = chatVariants(ctx.store, chat);
      json(ctx.res, 200, {
        messages: chat.messages.map(messageRecord),
        title: chat.title,
        model_id: chat.model_id,
        branches,
        project: chat.projectId ? { id: chat.projectId, name: chat.projectName ?? "Проект" } : null,
        share: chat.share ?? null,
        private: chat.private,
        assistant: chat.assistant ?? null,
        alts,
        versions,
      });
    },
  },
  {
    method: "PATCH",
    path: "/api/chats/:id",
    async handler(ctx) {
      const chat = ownChat(ctx, ctx.params.id);
      const body = await readJson(ctx.req);
      if (body.title !== undefined) {
        if (typeof body.title !== "string" || !body.title.trim())
          throw new HttpError(400, "Название не может быть пустым");
        chat.title = body.title.trim().slice(0, 200);
      }
      if (body.pinned !== undefined) chat.pinned = body.pinned ? 1 : 0;
      json(ctx.res, 200, { ok: true, chat: chatSummary(chat) });
    },
  },
  {
    method: "DELETE",
    path: "/api/chats/:id",
    handler(ctx) {
      const chat = ownChat(ctx, ctx.params.id);
      for (const m of chat.messages) ctx.store.messages.delete(m.id);
      ctx.store.chats.delete(chat.id);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/messages/:id",
    handler(ctx) {
      json(ctx.res, 200, messageRecord(ownMessage(ctx, ctx.params.id)));
    },
  },
];
