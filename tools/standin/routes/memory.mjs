// Facts about the user that the service offers to remember after an answer: POST
// /api/memory/suggest {chatId, questionId} -> {id, fact} or {}; {id, yes} takes the user's answer.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";

// The stand-in's own rule: a question that names the user ("меня зовут Анна") gives a fact.
const NAME = /меня зовут\s+([\p{L}-]{2,40})/iu;

export const routes = [
  {
    method: "POST",
    path: "/api/memory/suggest",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const store = ctx.store;
      if (typeof body.id === "string") {
        const entry = store.memory.find((f) => f.id === body.id && f.userId === user.id);
        if (!entry) throw new HttpError(404, "Не найдено");
        entry.saved = body.yes === true;
        return json(ctx.res, 200, { ok: true });
      }
      const chat = store.chats.get(String(body.chatId ?? ""));
      if (!chat || chat.userId !== user.id) throw new HttpError(404, "Чат не найден");
      const question = chat.messages.find((m) => m.id === body.questionId && m.role === "user");
      // Nothing is offered in a private chat, or after the user turned the offers off in settings.
      const offers = !chat.private && user.memSuggest !== false;
      const name = question && offers ? NAME.exec(question.content) : null;
      if (!name) return json(ctx.res, 200, {});
      const entry = { id: nextId(store, "mem"), userId: user.id, fact: `Вас зовут ${name[1]}`, saved: null };
      store.memory.push(entry);
      json(ctx.res, 200, { id: entry.id, fact: entry.fact });
    },
  },
];
