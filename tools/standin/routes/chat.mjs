// The chat stream (POST /api/chat), stopping answers, and live following of an answer that is
// still being written.
import { HttpError, json, ndjson, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { planAnswer } from "../lib/model.mjs";
import { startGeneration } from "../lib/generation.mjs";
import { messageRecord, ownChat, ownMessage } from "./chats.mjs";

/** The model that "auto" stands for at the stand-in. */
export const AUTO_MODEL = "echo-fast";

function attachmentsOf(body) {
  if (!Array.isArray(body.attachments)) return [];
  return body.attachments.filter((a) => a && typeof a === "object" && typeof a.url === "string");
}

function newMessage(store, fields) {
  const m = {
    id: nextId(store, "m"),
    role: "user",
    content: "",
    model_id: "",
    group_id: null,
    attachments: [],
    sources: [],
    media: [],
    status: "done",
    created_at: store.now(),
    params: null,
    ...fields,
  };
  store.messages.set(m.id, m);
  return m;
}

export const routes = [
  {
    method: "POST",
    path: "/api/chat",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const text = [body.text, body.message, body.content].find((v) => typeof v === "string") ?? "";
      const attachments = attachmentsOf(body);
      if (!text.trim() && attachments.length === 0) throw new HttpError(400, "Напишите вопрос");
      const model = typeof body.model === "string" && body.model ? body.model : "auto";
      const store = ctx.store;

      let chat;
      const isNew = !body.chatId;
      if (isNew) {
        chat = {
          id: nextId(store, "c"),
          title: Array.from(text.trim() || "Файлы")
            .slice(0, 40)
            .join(""),
          kind: typeof body.kind === "string" ? body.kind : "chat",
          model_id: model,
          pinned: 0,
          private: body.private ? 1 : 0,
          updated_at: store.now(),
          userId: user.id,
          messages: [],
        };
        store.chats.set(chat.id, chat);
      } else {
        chat = ownChat(ctx, String(body.chatId));
        chat.updated_at = store.now();
      }

      const question = newMessage(store, { chatId: chat.id, content: text, model_id: model, attachments });
      const actual = model === "auto" ? AUTO_MODEL : model;
      const answer = newMessage(store, {
        chatId: chat.id,
        role: "assistant",
        model_id: actual,
        group_id: question.id,
        status: "streaming",
        params: model === "auto" ? { auto: actual } : null,
      });
      chat.messages.push(question, answer);

      const stream = ndjson(ctx.res);
      stream.send({ e: "chat", chatId: chat.id, questionId: question.id, isNew, attachments });
      if (model === "auto") stream.send({ e: "auto", model: actual });
      stream.send({
        e: "start",
        id: answer.id,
        model: actual,
        ...(model === "auto" ? { auto: actual } : {}),
      });

      const rid = typeof body.rid === "string" && body.rid ? body.rid : null;
      const gen = startGeneration(store, answer, planAnswer(text), rid);
      const listener = (ev) => {
        if (ev.e !== "__end") return void stream.send(ev);
        if (isNew) stream.send({ e: "title", chatId: chat.id, title: chat.title });
        stream.end();
      };
      gen.listeners.add(listener);
      // A reader that leaves does not stop the answer: it can be followed live.
      ctx.res.on("close", () => gen.listeners.delete(listener));
    },
  },
  {
    method: "POST",
    path: "/api/chat/stop",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const targets = new Set();
      if (typeof body.rid === "string" && ctx.store.runs.has(body.rid))
        targets.add(ctx.store.runs.get(body.rid));
      for (const id of Array.isArray(body.ids) ? body.ids : []) {
        if (typeof id === "string" && ctx.store.gens.has(id)) targets.add(ctx.store.gens.get(id));
      }
      let stopped = 0;
      for (const gen of targets) {
        const chat = ctx.store.chats.get(ctx.store.messages.get(gen.id)?.chatId);
        if (chat?.userId !== user.id) continue;
        gen.stop();
        stopped += 1;
      }
      json(ctx.res, 200, { ok: true, stopped });
    },
  },
  {
    method: "GET",
    path: "/api/messages/:id/live",
    handler(ctx) {
      const message = ownMessage(ctx, ctx.params.id);
      const stream = ndjson(ctx.res);
      const gen = ctx.store.gens.get(message.id);
      stream.send({ e: "end", message: messageRecord(message) });
      if (message.status !== "streaming" || !gen) return stream.end();
      // After the snapshot, the rest of the answer as it is written, then its final record.
      const listener = (ev) => {
        if (ev.e !== "__end") return void stream.send(ev);
        stream.send({ e: "end", message: messageRecord(message) });
        stream.end();
      };
      gen.listeners.add(listener);
      ctx.res.on("close", () => gen.listeners.delete(listener));
    },
  },
];
