// Scheduled tasks: a prompt run with a model on weekdays at a time (Moscow), its answers put into a
// chat. POST with {run: id} runs a task now and creates nothing; POST without it creates a task.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { storeChat, storeMessage } from "../lib/seed.mjs";
import { member } from "./projects.mjs";

const FIELDS = ["title", "prompt", "days", "time", "model_id", "to_tg", "active"];

function tasksOf(ctx) {
  const user = member(ctx, "Задачи доступны после входа по почте");
  ctx.store.tasks ??= [];
  return { user, all: ctx.store.tasks };
}

function ownTask({ user, all }, id) {
  const task = all.find((t) => t.id === String(id ?? "") && t.userId === user.id);
  if (!task) throw new HttpError(404, "Задача не найдена");
  return task;
}

/** The record's fields as the service keeps them; a 400 for what it refuses. */
function checked(body, old = {}) {
  const t = { ...old };
  for (const k of FIELDS) if (body[k] !== undefined) t[k] = body[k];
  if (typeof t.title !== "string" || !t.title.trim()) throw new HttpError(400, "Укажите название задачи");
  if (typeof t.prompt !== "string" || !t.prompt.trim()) throw new HttpError(400, "Укажите запрос");
  if (typeof t.days !== "string" || !/^[1-7]*$/.test(t.days)) throw new HttpError(400, "Неверные дни недели");
  if (typeof t.time !== "string" || !/^([01]\d|2[0-3]):[0-5]\d$/.test(t.time)) throw new HttpError(400, "Неверное время");
  if (typeof t.model_id !== "string" || !t.model_id) throw new HttpError(400, "Выберите модель");
  if (typeof t.to_tg !== "boolean") throw new HttpError(400, "to_tg: true или false");
  t.active = t.active === undefined ? true : !!t.active;
  return t;
}

const shown = ({ userId: _u, ...task }) => task;

/** Runs a task now: its prompt and an answer go into its chat (made on the first run). */
function runTask(ctx, user, task) {
  let chat = task.chat_id && ctx.store.chats.get(task.chat_id);
  if (!chat) {
    chat = storeChat(ctx.store, user.id, { title: task.title, model_id: task.model_id });
    task.chat_id = chat.id;
  }
  chat.messages.push(storeMessage(ctx.store, chat.id, { role: "user", content: task.prompt }));
  chat.messages.push(
    storeMessage(ctx.store, chat.id, { role: "assistant", content: "Готово: " + task.prompt, model_id: task.model_id }),
  );
  chat.updated_at = ctx.store.now();
  task.last_run = ctx.store.now();
  delete task.last_error;
  return chat.id;
}

export const routes = [
  {
    method: "GET",
    path: "/api/tasks",
    handler(ctx) {
      const { user, all } = tasksOf(ctx);
      json(ctx.res, 200, { tasks: all.filter((t) => t.userId === user.id).map(shown) });
    },
  },
  {
    method: "POST",
    path: "/api/tasks",
    async handler(ctx) {
      const data = tasksOf(ctx);
      const body = await readJson(ctx.req);
      if (body.run !== undefined) {
        const task = ownTask(data, body.run);
        return json(ctx.res, 200, { chatId: runTask(ctx, data.user, task) });
      }
      const task = { id: nextId(ctx.store, "t"), userId: data.user.id, ...checked(body) };
      data.all.push(task);
      json(ctx.res, 200, { id: task.id });
    },
  },
  {
    method: "PATCH",
    path: "/api/tasks",
    async handler(ctx) {
      const data = tasksOf(ctx);
      const body = await readJson(ctx.req);
      const task = ownTask(data, body.id);
      const keys = Object.keys(body).sort().join(",");
      if (keys === "active,id") task.active = !!body.active;
      else Object.assign(task, checked(body, task));
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "DELETE",
    path: "/api/tasks",
    handler(ctx) {
      const data = tasksOf(ctx);
      const task = ownTask(data, ctx.query.get("id"));
      data.all.splice(data.all.indexOf(task), 1);
      json(ctx.res, 200, { ok: true });
    },
  },
];
