// The chat stream (POST /api/chat), stopping answers, live following of an answer that is still
// being written, sharing a chat, and compacting a conversation into a summary.
import { HttpError, json, ndjson, readJson, sleep } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { planAnswer } from "../lib/model.mjs";
import { planSite } from "../lib/siteplan.mjs";
import { startGeneration } from "../lib/generation.mjs";
import { mediaPlan, questionParams } from "../lib/media.mjs";
import { isActionRequest } from "../lib/studio-results.mjs";
import { messageRecord, ownChat, ownMessage } from "./chats.mjs";
import { planCode } from "./code.mjs";
import { carryVariants, noteQuestion } from "./chat-actions.mjs";

/** The model that "auto" stands for at the stand-in. */
export const AUTO_MODEL = "echo-fast";

/** At most this many models answer one question side by side. */
const COMPARE_MAX = 3;

function attachmentsOf(body) {
  if (!Array.isArray(body.attachments)) return [];
  return body.attachments.filter((a) => a && typeof a === "object" && typeof a.url === "string");
}

/** The request's model ids: `models` (1-3 ids) or the older single `model`; "auto" without either. */
function modelsOf(body) {
  const list = Array.isArray(body.models)
    ? body.models.filter((m) => typeof m === "string" && m).slice(0, COMPARE_MAX)
    : typeof body.model === "string" && body.model
      ? [body.model]
      : [];
  return list.length > 0 ? list : ["auto"];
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

function removeMessage(store, chat, id) {
  chat.messages = chat.messages.filter((m) => m.id !== id);
  store.messages.delete(id);
}

const isCompactMarker = (m) => !!m.params?.compact;

/** A rough token count of a text, as the service reports it: a token per four characters. */
const tokensOf = (text) => Math.ceil(text.length / 4);

export const routes = [
  {
    method: "POST",
    path: "/api/chat",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const store = ctx.store;
      const text = [body.content, body.text, body.message].find((v) => typeof v === "string") ?? "";
      const attachments = attachmentsOf(body);
      const models = modelsOf(body);
      const answerTo = typeof body.answerTo === "string" && body.answerTo ? body.answerTo : null;
      const merge = Array.isArray(body.merge) ? body.merge.filter((id) => typeof id === "string") : [];
      if (!answerTo && !text.trim() && attachments.length === 0 && !isActionRequest(body)) throw new HttpError(400, "Напишите вопрос");

      let chat;
      const isNew = !body.chatId;
      if (isNew) {
        if (answerTo) throw new HttpError(404, "Вопрос не найден");
        chat = {
          id: nextId(store, "c"),
          title: Array.from(text.trim() || "Файлы")
            .slice(0, 40)
            .join(""),
          kind: body.arena ? "arena" : body.code ? "code" : body.site ? "site" : typeof body.kind === "string" ? body.kind : "chat",
          model_id: models[0],
          pinned: 0,
          private: body.private ? 1 : 0,
          assistant: typeof body.assistant === "string" ? body.assistant : null,
          projectId: typeof body.projectId === "string" ? body.projectId : null,
          updated_at: store.now(),
          userId: user.id,
          messages: [],
        };
        store.chats.set(chat.id, chat);
      } else {
        chat = ownChat(ctx, String(body.chatId));
        chat.updated_at = store.now();
        chat.model_id = models[0];
      }

      let question;
      if (answerTo) {
        question = chat.messages.find((m) => m.id === answerTo && m.role === "user");
        if (!question) throw new HttpError(404, "Вопрос не найден");
      } else {
        question = newMessage(store, {
          chatId: chat.id,
          content: text,
          model_id: models[0],
          attachments,
          params: questionParams(body),
        });
        chat.messages.push(question);
        noteQuestion(store, chat, question);
      }
      // The replaced answer is kept as a variant of the new one.
      let replaced = null;
      if (typeof body.replace === "string") {
        replaced = chat.messages.find((m) => m.id === body.replace && m.role === "assistant") ?? null;
        if (replaced) {
          store.gens.get(replaced.id)?.stop();
          removeMessage(store, chat, replaced.id);
        }
      }

      const mergedFrom = merge.map((id) => store.messages.get(id)).filter((m) => m?.chatId === chat.id);
      const plan = (answer) => {
        if (mergedFrom.length > 0) {
          return planAnswer(question.content, {
            intro: `Сводный ответ из ${mergedFrom.length} ответов.`,
          });
        }
        if (chat.kind === "code") return planCode(question.content, chat, ctx.script);
        // A scripted answer text in place of the echo (a long answer to a short question).
        if (typeof ctx.script?.answer === "string") return { ...planAnswer(""), content: ctx.script.answer };
        return chat.kind === "site" ? planSite(question, answer) : planAnswer(question.content);
      };
      const answers = (mergedFrom.length > 0 ? models.slice(0, 1) : models).map((model) => {
        const actual = model === "auto" ? AUTO_MODEL : model;
        const params = {};
        if (model === "auto") params.auto = actual;
        if (mergedFrom.length > 0) params.merged = true;
        const answer = newMessage(store, {
          chatId: chat.id,
          role: "assistant",
          model_id: actual,
          group_id: question.id,
          status: "streaming",
          params: Object.keys(params).length ? params : null,
        });
        chat.messages.push(answer);
        return { answer, model, actual };
      });
      if (replaced) carryVariants(store, replaced, answers[0].answer);

      const stream = ndjson(ctx.res);
      stream.send({
        e: "chat",
        chatId: chat.id,
        questionId: question.id,
        isNew,
        attachments: question.attachments,
      });
      if (models[0] === "auto" && answers.length === 1) stream.send({ e: "auto", model: AUTO_MODEL });
      // An arena question may have its answers start the other way round (script `arenaOrder`).
      const started = body.arena && ctx.script?.arenaOrder === "reversed" ? [...answers].reverse() : answers;
      for (const { answer, model, actual } of started) {
        stream.send({ e: "start", id: answer.id, model: actual, ...(model === "auto" ? { auto: actual } : {}) });
      }

      const fault = ctx.script?.fault;
      const rid = typeof body.rid === "string" && body.rid ? body.rid : null;
      const delayMs = typeof ctx.script?.pieceDelayMs === "number" ? ctx.script.pieceDelayMs : undefined;
      // Media models answer with a result of their kind instead of the echo.
      const gens = answers.map(({ answer, actual }) =>
        startGeneration(store, answer, mediaPlan(actual, question, answer.id, ctx.script?.media) ?? plan(answer), rid, {
          delayMs,
        }),
      );
      if (fault === "cut-after-start") {
        // The reader loses its connection; the answers go on and can be followed live.
        await sleep(30);
        ctx.res.destroy();
        return;
      }
      if (fault === "bad-line") stream.raw("{это не JSON\n");

      let running = gens.length;
      for (const gen of gens) {
        const listener = (ev) => {
          if (ev.e !== "__end") return void stream.send(ev);
          running -= 1;
          if (running > 0) return;
          if (isNew) stream.send({ e: "title", chatId: chat.id, title: chat.title });
          stream.end();
        };
        gen.listeners.add(listener);
        // A reader that leaves does not stop the answer: it can be followed live.
        ctx.res.on("close", () => gen.listeners.delete(listener));
      }
    },
  },
  {
    method: "POST",
    path: "/api/chat/stop",
    async handler(ctx) {
      const user = ctx.user();
      const body = await readJson(ctx.req);
      const targets = new Set();
      if (typeof body.rid === "string") for (const gen of ctx.store.runs.get(body.rid) ?? []) targets.add(gen);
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
  {
    // A read-only public link to a chat; the same link again for a chat that has one.
    method: "POST",
    path: "/api/share",
    async handler(ctx) {
      const body = await readJson(ctx.req);
      const chat = ownChat(ctx, String(body.chatId ?? ""));
      if (chat.private) throw new HttpError(400, "Приватным чатом нельзя поделиться");
      chat.share ??= `https://${ctx.req.headers.host || "app.localhost"}/s/${chat.id}`;
      json(ctx.res, 200, { url: chat.share });
    },
  },
  {
    method: "POST",
    path: "/api/chats/:id/compact",
    async handler(ctx) {
      const chat = ownChat(ctx, ctx.params.id);
      const body = await readJson(ctx.req);
      const instructions = typeof body.instructions === "string" ? body.instructions.trim() : "";
      // Only what follows the last marker is folded again.
      const lastMarker = chat.messages.findLastIndex(isCompactMarker);
      const folded = chat.messages.slice(lastMarker + 1).filter((m) => !isCompactMarker(m));
      if (folded.length === 0) throw new HttpError(400, "Сжимать пока нечего - сначала поговорите с моделью");
      const before = folded.reduce((n, m) => n + tokensOf(m.content), 0);
      const questions = folded.filter((m) => m.role === "user").map((m) => `- ${m.content.slice(0, 80)}`);
      const summary =
        "Резюме разговора" +
        (instructions ? ` (указания: ${instructions})` : "") +
        ":\n\n" +
        (questions.join("\n") || "- файлы и ответы");
      const marker = newMessage(ctx.store, {
        chatId: chat.id,
        role: "assistant",
        content: summary,
        params: { compact: true, count: folded.length, tokensBefore: before, tokensAfter: tokensOf(summary) },
      });
      chat.messages.push(marker);
      chat.updated_at = ctx.store.now();
      json(ctx.res, 200, { message: messageRecord(marker) });
    },
  },
];
