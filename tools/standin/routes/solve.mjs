// Solving from photos: POST {action "solve" | "check" | "simple", images, text, force, runId}
// answers with the finished run (problem, step-by-step solution with formulas and a link, answer);
// GET lists the user's runs, newest first, or one run with ?run=<id>.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";

const ACTIONS = new Set(["solve", "check", "simple"]);
const FORCES = new Set(["auto", "fast", "strong"]);
const MAX_IMAGES = 3;
const MAX_TEXT = 4000;

function runsOf(ctx) {
  const user = ctx.user();
  ctx.store.solveRuns ??= [];
  return { user, all: ctx.store.solveRuns };
}

const shown = ({ userId: _u, ...run }) => run;

function ownRun(all, user, id) {
  const run = all.find((r) => r.id === id && r.userId === user.id);
  if (!run) throw new HttpError(404, "Решение не найдено");
  return run;
}

function imagesOf(body) {
  const images = body.images ?? [];
  if (!Array.isArray(images) || images.length > MAX_IMAGES) throw new HttpError(400, "Не больше трёх фото");
  if (!images.every((i) => typeof i === "string" && i.startsWith("data:image/jpeg;base64,")))
    throw new HttpError(400, "Фото должны быть JPEG");
  return images;
}

const subjectOf = (text) =>
  /сил|скорост|м\/с|ньютон/i.test(text) ? "physics" : /моль|реакци|H2O/i.test(text) ? "chemistry" : "math";

export const routes = [
  {
    method: "GET",
    path: "/api/tools/solve",
    handler(ctx) {
      const { user, all } = runsOf(ctx);
      const id = ctx.query.get("run");
      if (id) return json(ctx.res, 200, { run: shown(ownRun(all, user, id)) });
      const runs = all
        .filter((r) => r.userId === user.id)
        .sort((a, b) => b.created_at - a.created_at)
        .map(shown);
      json(ctx.res, 200, { runs });
    },
  },
  {
    method: "POST",
    path: "/api/tools/solve",
    async handler(ctx) {
      const { user, all } = runsOf(ctx);
      const body = await readJson(ctx.req);
      if (!ACTIONS.has(body.action)) throw new HttpError(400, "Неизвестное действие");
      if (body.action === "simple") {
        const run = ownRun(all, user, String(body.runId ?? ""));
        run.simple = "Если совсем просто: ищем два числа, которые в сумме дают $5$, а в произведении $6$ - это $2$ и $3$.";
        return json(ctx.res, 200, { run: shown(run) });
      }
      const images = imagesOf(body);
      const text = typeof body.text === "string" ? body.text : "";
      if (Array.from(text).length > MAX_TEXT) throw new HttpError(400, "Текст длиннее 4000 символов");
      const force = FORCES.has(body.force) ? body.force : "auto";
      if (body.action === "check" && images.length === 0) throw new HttpError(400, "Добавьте фото решения");
      if (body.action === "solve" && images.length === 0 && text.trim().length < 5)
        throw new HttpError(400, "Добавьте фото или условие задачи");
      const base = body.action === "check" && body.runId ? ownRun(all, user, String(body.runId)) : null;
      const hard = force === "strong";
      const problem = base?.problem ?? (text.trim() || `Решите уравнение $x^2 - 5x + 6 = 0$ (фото: ${images.length}).`);
      const run = {
        id: nextId(ctx.store, "sv"),
        userId: user.id,
        mode: body.action,
        subject: base?.subject ?? subjectOf(problem),
        problem,
        solution:
          body.action === "check"
            ? "Решение верное: дискриминант $D = 25 - 24 = 1$ посчитан правильно."
            : "1. Дискриминант: $D = b^2 - 4ac = 25 - 24 = 1$.\n" +
              "2. Корни: $$x_{1,2} = \\frac{5 \\pm 1}{2}$$\n\n" +
              "Подробнее о формуле - в [справочнике](https://example.org/formulas).",
        answer: body.action === "check" ? null : "$x_1 = 2$, $x_2 = 3$",
        model_id: hard ? "gpt-6.1" : "deepseek-v4.1",
        hard,
        why: hard ? "выбрана сильная модель" : force === "auto" ? "обычная школьная задача" : null,
        images: images.length,
        created_at: ctx.store.now(),
      };
      all.push(run);
      json(ctx.res, 200, { run: shown(run) });
    },
  },
];
