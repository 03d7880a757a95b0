// Notes: answers the user bookmarked under a chat message (POST {messageId}), searched by a text in
// the title or the content, deleted by id, and exported to Word.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { docx } from "../lib/officefiles.mjs";

function notesOf(ctx) {
  const user = ctx.user();
  ctx.store.notes ??= [];
  return { user, all: ctx.store.notes };
}

/** The note's title: the first line of the answer without Markdown marks, at most 80 characters. */
function titleOf(content) {
  const line = content.split("\n").find((l) => l.trim()) ?? "";
  return Array.from(line.replace(/[#*_`>]+/g, "").trim()).slice(0, 80).join("") || "Заметка";
}

const shown = ({ userId: _u, ...note }) => note;

export const routes = [
  {
    method: "GET",
    path: "/api/notes",
    handler(ctx) {
      const { user, all } = notesOf(ctx);
      const q = (ctx.query.get("q") ?? "").trim().toLowerCase();
      const notes = all
        .filter((n) => n.userId === user.id)
        .filter((n) => !q || n.title.toLowerCase().includes(q) || n.content.toLowerCase().includes(q))
        .sort((a, b) => b.created_at - a.created_at)
        .map(shown);
      json(ctx.res, 200, { notes });
    },
  },
  {
    method: "POST",
    path: "/api/notes",
    async handler(ctx) {
      const { user, all } = notesOf(ctx);
      const body = await readJson(ctx.req);
      const message = ctx.store.messages.get(String(body.messageId ?? ""));
      const chat = message && ctx.store.chats.get(message.chatId);
      if (!message || !chat || chat.userId !== user.id) throw new HttpError(404, "Сообщение не найдено");
      const note = {
        id: nextId(ctx.store, "n"),
        userId: user.id,
        title: titleOf(message.content),
        content: message.content,
        created_at: ctx.store.now(),
        model_id: message.model_id || null,
        chat_id: chat.id,
      };
      all.push(note);
      json(ctx.res, 200, { note: shown(note) });
    },
  },
  {
    method: "DELETE",
    path: "/api/notes",
    handler(ctx) {
      const { user, all } = notesOf(ctx);
      const at = all.findIndex((n) => n.id === ctx.query.get("id") && n.userId === user.id);
      if (at < 0) throw new HttpError(404, "Заметка не найдена");
      all.splice(at, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "GET",
    path: "/api/export/:id",
    handler(ctx) {
      const { user, all } = notesOf(ctx);
      const note = all.find((n) => n.id === ctx.params.id && n.userId === user.id);
      if (!note) throw new HttpError(404, "Заметка не найдена");
      if (ctx.query.get("f") !== "docx") throw new HttpError(400, "Неизвестный формат");
      const data = docx([note.title, ...note.content.split("\n")]);
      ctx.res.writeHead(200, {
        "Content-Type": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "Content-Length": data.length,
      });
      ctx.res.end(data);
    },
  },
];
