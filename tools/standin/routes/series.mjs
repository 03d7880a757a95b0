// Mini-series (/api/tools/series): a series invented from an idea with a plan of episodes, its
// characters taken from the saved characters; "episode" writes the director film of one episode
// (a draft of /api/tools/director), "more" plans five more. Every reply shows each episode in the
// state of its director film, so a page that polls the series sees its episodes being shot.
import { HttpError, json, readJson } from "../lib/http.mjs";
import { nextId } from "../lib/store.mjs";
import { createDirectorDraft } from "./director.mjs";
import { heroesOf } from "./heroes.mjs";

const SAFE_ID = /^[A-Za-z0-9_-]{1,80}$/;
export const SERIES_STYLES = ["Кино", "3D-мультфильм", "Аниме", "Реализм", "Комикс", "Ситком"];
const EPISODE_COUNTS = [3, 5, 8];
const DURATIONS = [30, 45, 60, 90];
const TURNS = [
  ["Странное начало", "Всё начинается с мелочи, которую никто, кроме героя, не замечает.", "Мелочь оказывается ключом."],
  ["Первый след", "Герой находит след и решает идти по нему до конца.", "След ведёт к знакомому человеку."],
  ["Подозрение", "Друзья сомневаются, но герой стоит на своём.", "Кто-то следит за ним."],
  ["Ловушка", "Герой попадает в ловушку, расставленную для другого.", "Выход закрыт."],
  ["Союзник", "Неожиданный союзник помогает выбраться.", "У союзника свои планы."],
  ["Правда", "Тайна раскрывается наполовину.", "Вторая половина страшнее первой."],
  ["Выбор", "Герою нужно выбрать между своими и правдой.", "Выбор сделан."],
  ["Финал", "Все нити сходятся в одном месте.", "История могла бы продолжиться…"],
];

function signedIn(ctx) {
  const user = ctx.user();
  if (user.guest) throw new HttpError(403, "Сериалы - после входа по почте");
  return user;
}

function seriesOf(store) {
  store.series ??= [];
  return store.series;
}

const text = (v, max) => (typeof v === "string" ? v.trim().replace(/\s+/g, " ").slice(0, max) : "");

function episode(n, idea) {
  const [title, synopsis, cliff] = TURNS[(n - 1) % TURNS.length];
  return {
    n,
    title,
    synopsis: `${synopsis} ${idea.slice(0, 120)}`.trim(),
    cliff,
    status: null,
    progress: 0,
    job: null,
    video: null,
    poster: null,
  };
}

/** The saved characters with these ids, at most 3, as a series shows them. */
function seriesHeroes(ctx, userId, ids) {
  if (!Array.isArray(ids)) throw new HttpError(400, "heroes: список id героев");
  const saved = heroesOf(ctx.store, userId);
  const picked = [];
  for (const id of ids) {
    const h = saved.find((x) => x.id === id);
    if (!h) throw new HttpError(400, "Герой не найден");
    if (!picked.some((p) => p.id === h.id)) picked.push({ id: h.id, name: h.name, img: h.sheet || h.refs[0] || null, voice: h.voice ?? null });
  }
  if (picked.length > 3) throw new HttpError(400, "В сериале не больше трёх героев");
  return picked;
}

/** The director's films live in its own module's part of the store; an episode shows its film's state. */
function shown(store, s) {
  const films = store.director?.jobs ?? [];
  const { userId: _owner, idea: _idea, ...rest } = s;
  return {
    ...rest,
    episodes: s.episodes.map((e) => {
      const film = e.job ? films.find((j) => j.id === e.job) : null;
      if (!film) return e;
      return {
        ...e,
        status: film.status,
        progress: film.progress ?? 0,
        video: film.status === "done" ? (film.result?.video ?? null) : null,
        poster: film.status === "done" ? (film.result?.poster ?? null) : null,
      };
    }),
  };
}

function mine(ctx) {
  const user = signedIn(ctx);
  const id = ctx.params.id;
  const s = SAFE_ID.test(id) ? seriesOf(ctx.store).find((x) => x.id === id) : null;
  if (!s) throw new HttpError(404, "Сериал не найден");
  if (s.userId !== user.id) throw new HttpError(403, "Это чужой сериал");
  return { user, s };
}

export const routes = [
  {
    method: "GET",
    path: "/api/tools/series",
    handler(ctx) {
      const user = signedIn(ctx);
      const list = seriesOf(ctx.store).filter((s) => s.userId === user.id);
      json(ctx.res, 200, { series: list.map((s) => shown(ctx.store, s)) });
    },
  },
  {
    method: "POST",
    path: "/api/tools/series",
    async handler(ctx) {
      const user = signedIn(ctx);
      const body = await readJson(ctx.req);
      const idea = text(body.idea, 1500);
      if (idea.length < 15) throw new HttpError(400, "Опишите идею сериала подробнее - хотя бы 15 символов");
      const count = body.episodes ?? 5;
      if (!EPISODE_COUNTS.includes(count)) throw new HttpError(400, "episodes: 3, 5 или 8");
      const duration = body.duration ?? 45;
      if (!DURATIONS.includes(duration)) throw new HttpError(400, "duration: 30, 45, 60 или 90");
      const style = body.style ?? "Кино";
      if (!SERIES_STYLES.includes(style)) throw new HttpError(400, "Неизвестный стиль");
      if (body.format !== undefined && body.format !== "9:16") throw new HttpError(400, "format: 9:16");
      const heroes = seriesHeroes(ctx, user.id, body.heroes ?? []);
      // The title: the idea's first words up to 40 characters, never cut inside a word.
      let first = "";
      for (const word of idea.split(/[.,!?]/)[0].split(" ")) {
        if ((first + " " + word).trim().length > 40) break;
        first = (first + " " + word).trim();
      }
      const s = {
        id: nextId(ctx.store, "ser"),
        userId: user.id,
        idea,
        title: first || "Новый сериал",
        logline: idea.slice(0, 160),
        tone: style === "Ситком" ? "комедия" : "детектив с юмором",
        world: "Маленький город, где все друг друга знают",
        duration,
        format: "9:16",
        style,
        heroes,
        extras: [{ name: "Соседка Галя", desc: "пожилая соседка, которая всё видит из окна" }],
        episodes: Array.from({ length: count }, (_, i) => episode(i + 1, idea)),
      };
      seriesOf(ctx.store).unshift(s);
      json(ctx.res, 200, { series: shown(ctx.store, s) });
    },
  },
  {
    method: "GET",
    path: "/api/tools/series/:id",
    handler(ctx) {
      const { s } = mine(ctx);
      json(ctx.res, 200, { series: shown(ctx.store, s) });
    },
  },
  {
    method: "POST",
    path: "/api/tools/series/:id",
    async handler(ctx) {
      const { user, s } = mine(ctx);
      const body = await readJson(ctx.req);
      if (body.action === "episode") {
        const e = s.episodes.find((x) => x.n === body.n);
        if (!e) throw new HttpError(400, "Нет такой серии");
        if (e.job) throw new HttpError(409, "Сценарий этой серии уже написан");
        const idea = `${s.title}. Серия ${e.n}: ${e.title}. ${e.synopsis} Финал: ${e.cliff}`;
        const cast = heroesOf(ctx.store, user.id).filter((h) => s.heroes.some((x) => x.id === h.id));
        const members = cast.map(({ id, name, refs, note, look, voice }) => ({ id, name, refs, note, look, voice }));
        const job = createDirectorDraft(ctx.store, {
          idea,
          opts: {
            duration: s.duration,
            format: s.format,
            style: s.style,
            cast: members.length ? members : null,
            hero: members.length ? { refs: members[0].refs, note: members[0].note } : null,
            myHero: members[0]?.id ?? null,
          },
          userId: user.id,
        });
        e.job = job.id;
        const { userId: _owner, ...reply } = job;
        json(ctx.res, 200, { job: reply });
        return;
      }
      if (body.action === "more") {
        const from = s.episodes.length;
        for (let i = 1; i <= 5; i++) s.episodes.push(episode(from + i, s.idea));
        json(ctx.res, 200, { series: shown(ctx.store, s) });
        return;
      }
      throw new HttpError(400, "Неизвестное действие");
    },
  },
  {
    method: "PATCH",
    path: "/api/tools/series/:id",
    async handler(ctx) {
      const { user, s } = mine(ctx);
      const body = await readJson(ctx.req);
      if ("heroes" in body) s.heroes = seriesHeroes(ctx, user.id, body.heroes);
      if ("episodes" in body) {
        if (!Array.isArray(body.episodes)) throw new HttpError(400, "episodes: список серий");
        for (const change of body.episodes) {
          const e = s.episodes.find((x) => x.n === change?.n);
          if (!e) throw new HttpError(400, "Нет такой серии");
          if (e.job) throw new HttpError(409, "Серию уже снимают - её сюжет не поменять");
          const synopsis = text(change.synopsis, 600);
          if (!synopsis) throw new HttpError(400, "Сюжет серии пустой");
          e.synopsis = synopsis;
        }
      }
      json(ctx.res, 200, { series: shown(ctx.store, s) });
    },
  },
  {
    method: "DELETE",
    path: "/api/tools/series/:id",
    handler(ctx) {
      const { s } = mine(ctx);
      const list = seriesOf(ctx.store);
      list.splice(list.indexOf(s), 1);
      json(ctx.res, 200, { ok: true });
    },
  },
];
