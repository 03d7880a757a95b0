// The arena's vote: {questionId, winner} for a question the user asked with `arena` true. The
// votes are kept per question (the last one counts) for tests to read from the store.
import { HttpError, json, readJson } from "../lib/http.mjs";

const WINNERS = new Set(["a", "b", "tie", "bad"]);

export const routes = [
  {
    method: "POST",
    path: "/api/arena/vote",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const question = ctx.store.messages.get(String(body.questionId ?? ""));
      const chat = question && ctx.store.chats.get(question.chatId);
      if (!question || question.role !== "user" || chat?.kind !== "arena" || chat.userId !== user.id)
        throw new HttpError(404, "Вопрос не найден");
      if (!WINNERS.has(body.winner)) throw new HttpError(400, "Неизвестный голос");
      ctx.store.arenaVotes ??= new Map();
      ctx.store.arenaVotes.set(question.id, body.winner);
      json(ctx.res, 200, { ok: true });
    },
  },
];
