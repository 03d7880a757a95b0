// The code workspace's routes and its model turns. A code project is a chat of the kind "code": the
// model writes files as fenced blocks of its answers, and the user's own files ride along as
// attachments with their texts. POST /api/code/import stores texts the user saved for the model and
// hands them back as attachments for the next question.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { planAnswer } from "../lib/model.mjs";

const MAX_IMPORT_FILES = 300;
const MAX_IMPORT_TEXT = 2 * 1024 * 1024;

/**
 * A path a project may hold: relative, plain characters, never climbing out, ending in a file name
 * (with an extension or without one: Dockerfile, Makefile, README, .gitignore).
 */
const isCodePath = (path) =>
  typeof path === "string" &&
  /^[A-Za-z0-9_@.\-/]+$/.test(path) &&
  /[^/.]/.test(path.split("/").pop()) &&
  !path.includes("..") &&
  !path.includes("//") &&
  !path.startsWith("/");

const extensionOf = (path) =>
  /\.([A-Za-z0-9]+)$/.exec(path)?.[1].toLowerCase() ?? "";

/** A fenced block for a file: longer than any run of backquotes inside it. */
function fencedFile(path, content) {
  const longest = Math.max(
    0,
    ...(content.match(/`+/g) ?? []).map((run) => run.length),
  );
  const ticks = "`".repeat(Math.max(3, longest + 1));
  return `${ticks}${extensionOf(path) || "text"} ${path}\n${content}\n${ticks}`;
}

/** A one-line comment in the file's own language. */
function commentLine(path, text) {
  const ext = extensionOf(path);
  if (["py", "sh", "yml", "yaml", "rb", "toml"].includes(ext))
    return `# ${text}`;
  if (["html", "htm", "md", "xml", "svg", "vue"].includes(ext))
    return `<!-- ${text} -->`;
  if (["css", "scss"].includes(ext)) return `/* ${text} */`;
  return `// ${text}`;
}

/**
 * The latest text of every project file of the chat: texts of the user's attachments and the
 * fenced blocks (path as the info's second word) of answers that did not fail.
 */
function projectTexts(chat) {
  const files = new Map();
  for (const m of chat.messages) {
    if (m.role === "user") {
      for (const a of m.attachments ?? []) {
        if (typeof a.text === "string" && isCodePath(a.name))
          files.set(a.name, a.text);
      }
      continue;
    }
    if (m.status === "error") continue;
    const block =
      /^(`{3,})\S*[ \t]+"?([^\s"`]+)"?[ \t]*\n([\s\S]*?)\n\1[ \t]*$/gm;
    for (const [, , path, body] of m.content.matchAll(block))
      if (isCodePath(path)) files.set(path, body);
  }
  return files;
}

const STARTER = [
  [
    "index.html",
    '<!DOCTYPE html>\n<html lang="ru">\n<head>\n  <meta charset="utf-8">\n  <title>Проект</title>\n' +
      '  <link rel="stylesheet" href="style.css">\n</head>\n<body>\n  <h1>Привет!</h1>\n' +
      '  <script src="app.js"></script>\n</body>\n</html>',
  ],
  ["style.css", "body {\n  margin: 0;\n  font-family: sans-serif;\n}"],
  [
    "app.js",
    'const title = document.querySelector("h1");\ntitle.textContent = "Привет из app.js";',
  ],
];

/**
 * A code turn, deterministic: a script's `files` ([{path, content}]) when a test gives them; else
 * every project file that the question names gets a line with the question, and every named path
 * that is not in the project yet is created; a first question without names starts a small web
 * project; anything else is the echo answer.
 */
export function planCode(question, chat, script) {
  const plan = (intro, files) => ({
    content:
      intro +
      "\n\n" +
      files.map(([path, content]) => fencedFile(path, content)).join("\n\n"),
    reasoning: null,
    sources: null,
    media: null,
    pendingMedia: null,
    error: null,
  });
  if (Array.isArray(script?.files)) {
    const given = script.files.filter(
      (f) => f && isCodePath(f.path) && typeof f.content === "string",
    );
    return plan(
      "Готово, вот файлы.",
      given.map((f) => [f.path, f.content]),
    );
  }
  const current = projectTexts(chat);
  const named = [
    ...new Set(question.match(/[A-Za-z0-9_@.\-/]+\.[A-Za-z0-9_]+/g) ?? []),
  ].filter(isCodePath);
  if (named.length > 0) {
    const note = question.trim().replace(/\s+/g, " ").slice(0, 120);
    const files = named.map((path) => {
      const old = current.get(path);
      return [
        path,
        old === undefined
          ? commentLine(path, "Новый файл: " + note)
          : old + "\n" + commentLine(path, note),
      ];
    });
    return plan("Поправил файлы по вашей просьбе.", files);
  }
  if (current.size === 0) return plan("Собрал основу проекта.", STARTER);
  return planAnswer(question);
}

const REPO_SKIP_DIRS = new Set([
  "node_modules",
  ".git",
  "dist",
  "build",
  "out",
  "vendor",
  "target",
  "__pycache__",
  ".venv",
  "venv",
  "coverage",
]);

/** The one repository every stand-in knows, so that a clone works without a script. */
const DEMO_REPO = {
  owner: "qelt-demo",
  name: "hello",
  files: [
    { path: "README.md", text: "# hello\n\nA tiny demo project." },
    { path: "main.py", text: 'print("Привет из репозитория")' },
    { path: "web/index.html", text: "<!DOCTYPE html>\n<h1>hello</h1>" },
  ],
};

/**
 * The owner and name of a GitHub repository address (scheme optional, a trailing "/" or ".git"
 * allowed), or null: nothing but a repository on GitHub is ever read.
 */
export function parseRepoAddress(url) {
  const m =
    /^(?:https?:\/\/)?(?:www\.)?github\.com\/([A-Za-z0-9](?:[A-Za-z0-9-]{0,38}))\/([A-Za-z0-9_.-]{1,100}?)(?:\.git)?\/?$/i.exec(
      url,
    );
  if (!m || m[2] === "." || m[2] === "..") return null;
  return { owner: m[1], name: m[2] };
}

/** Stores the texts as project files of the user: the attachments of the next question. */
function storeImport(ctx, files) {
  let skipped = 0;
  const attachments = [];
  for (const f of files) {
    const ok =
      f &&
      isCodePath(f.path) &&
      typeof f.text === "string" &&
      f.text.length <= MAX_IMPORT_TEXT;
    if (!ok || attachments.length >= MAX_IMPORT_FILES) {
      skipped += 1;
      continue;
    }
    const data = Buffer.from(f.text, "utf8");
    const url = `/api/media/${nextId(ctx.store, "f")}/${encodeURIComponent(f.path.split("/").pop())}`;
    ctx.store.files.set(url, { type: "text/plain; charset=utf-8", data });
    attachments.push({
      url,
      name: f.path,
      type: "text/plain",
      size: data.length,
      text: f.text,
      project: true,
    });
  }
  return { attachments, skipped };
}

/**
 * The files of a repository: a test's scripted archive ({repo: {owner, name, files, token?}}) or
 * the demo one; build and dependency folders are left out and counted as skipped.
 */
function readRepository(address, token, script) {
  const repos = [script?.repo, DEMO_REPO].filter(Boolean);
  const repo = repos.find(
    (r) =>
      r.owner.toLowerCase() === address.owner.toLowerCase() &&
      r.name.toLowerCase() === address.name.toLowerCase(),
  );
  if (!repo || (repo.token && repo.token !== token))
    throw new HttpError(
      422,
      "Репозиторий не найден или закрыт. Для закрытого репозитория укажите токен",
    );
  let dropped = 0;
  const files = [];
  for (const f of repo.files ?? []) {
    if (
      String(f.path)
        .split("/")
        .some((s) => REPO_SKIP_DIRS.has(s))
    )
      dropped += 1;
    else files.push(f);
  }
  return { files, dropped };
}

export const routes = [
  {
    // Files for the project: texts the user gives ({files}), or a GitHub repository ({url, token?})
    // read by the service. Either way the reply is the attachments of the next question.
    method: "POST",
    path: "/api/code/import",
    async handler(ctx) {
      ctx.user();
      const body = await readJson(ctx.req);
      if (typeof body.url === "string") {
        const address = parseRepoAddress(body.url.trim());
        if (!address)
          throw new HttpError(
            422,
            "Нужна ссылка на репозиторий GitHub: github.com/владелец/репозиторий",
          );
        const token = typeof body.token === "string" ? body.token : null;
        const { files, dropped } = readRepository(address, token, ctx.script);
        const reply = storeImport(ctx, files);
        return json(ctx.res, 200, {
          attachments: reply.attachments,
          skipped: reply.skipped + dropped,
        });
      }
      if (!Array.isArray(body.files))
        throw new HttpError(400, "Нет файлов для импорта");
      json(ctx.res, 200, storeImport(ctx, body.files));
    },
  },
];
