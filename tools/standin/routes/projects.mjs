// Projects: named workspaces with an instruction and up to 40 files, for signed-in users only (a
// guest gets 401). Chats started inside a project carry its id and are listed on its page.
import { HttpError, json, parseMultipart, readBody, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";

export const PROJECT_FILES_MAX = 40;

/** The signed-in user of a request; a guest gets 401 with the text. */
export function member(ctx, text) {
  const user = ctx.user();
  if (user.guest) throw new HttpError(401, text);
  return user;
}

function projectUser(ctx) {
  ctx.store.projects ??= new Map();
  return member(ctx, "Проекты доступны после входа по почте");
}

function ownProject(ctx) {
  const user = projectUser(ctx);
  const project = ctx.store.projects.get(ctx.params.id);
  if (!project || project.userId !== user.id) throw new HttpError(404, "Проект не найден");
  return project;
}

const chatsOf = (ctx, project) =>
  [...ctx.store.chats.values()]
    .filter((c) => c.projectId === project.id && c.userId === project.userId)
    .map((c) => ({ id: c.id, title: c.title, model_id: c.model_id, updated_at: c.updated_at }));

export const routes = [
  {
    method: "GET",
    path: "/api/projects",
    handler(ctx) {
      const user = projectUser(ctx);
      const projects = [...ctx.store.projects.values()]
        .filter((p) => p.userId === user.id)
        .map((p) => ({ id: p.id, name: p.name, files: p.files.length, chats: chatsOf(ctx, p).length, team: false }));
      json(ctx.res, 200, { projects });
    },
  },
  {
    method: "POST",
    path: "/api/projects",
    async handler(ctx) {
      const user = projectUser(ctx);
      const body = await readJson(ctx.req);
      const name = typeof body.name === "string" ? body.name : "";
      if (!name.trim()) throw new HttpError(400, "Укажите название проекта");
      const project = { id: nextId(ctx.store, "p"), userId: user.id, name, instructions: "", files: [] };
      ctx.store.projects.set(project.id, project);
      json(ctx.res, 200, { id: project.id });
    },
  },
  {
    method: "GET",
    path: "/api/projects/:id",
    handler(ctx) {
      const p = ownProject(ctx);
      json(ctx.res, 200, {
        id: p.id,
        name: p.name,
        instructions: p.instructions,
        files: p.files.map(({ id, name, size }) => ({ id, name, size })),
        chats: chatsOf(ctx, p),
      });
    },
  },
  {
    method: "PATCH",
    path: "/api/projects/:id",
    async handler(ctx) {
      const p = ownProject(ctx);
      const body = await readJson(ctx.req);
      if (typeof body.instructions === "string") p.instructions = body.instructions;
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "DELETE",
    path: "/api/projects/:id",
    handler(ctx) {
      const p = ownProject(ctx);
      ctx.store.projects.delete(p.id);
      json(ctx.res, 200, { ok: true });
    },
  },
  {
    method: "POST",
    path: "/api/projects/:id/files",
    async handler(ctx) {
      const p = ownProject(ctx);
      const type = ctx.req.headers["content-type"] || "";
      if (!/^multipart\/form-data/i.test(type)) throw new HttpError(400, "Файл не получен");
      const file = parseMultipart(await readBody(ctx.req), type).files.find((f) => f.name === "file");
      if (!file) throw new HttpError(400, "Файл не получен");
      if (p.files.length >= PROJECT_FILES_MAX)
        throw new HttpError(400, `В проекте уже ${PROJECT_FILES_MAX} файлов`);
      const stored = { id: nextId(ctx.store, "pf"), name: file.filename || "file", size: file.data.length };
      p.files.push(stored);
      json(ctx.res, 200, stored);
    },
  },
  {
    method: "DELETE",
    path: "/api/projects/:id/files",
    handler(ctx) {
      const p = ownProject(ctx);
      const id = ctx.query.get("file");
      const at = p.files.findIndex((f) => f.id === id);
      if (at < 0) throw new HttpError(404, "Файл не найден");
      p.files.splice(at, 1);
      json(ctx.res, 200, { ok: true });
    },
  },
];
