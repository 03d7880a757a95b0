// "Сериалы": mini-series for short vertical videos. The service invents a series and its plan of
// episodes from an idea; each episode is shot as one director film, which opens in the director tab.
import { useEffect, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { showToast } from "../../core/events";
import { absoluteUrl } from "../../core/service/origins";
import type { Clock } from "../../core/service/clock";
import { usePoll } from "../../core/service/query";
import { Icon } from "../../core/ui/icons";
import { HeroPicker } from "../heroes/HeroPicker";
import { loadHeroes, openHeroes, type Hero } from "../heroes/heroes";
import {
  changeSeries,
  createSeries,
  deleteSeries,
  loadSeries,
  loadSeriesList,
  moreEpisodes,
  seriesPath,
  shootEpisode,
  type Episode,
  type Series,
} from "../service";
import { useSaveWithProgress } from "../toolKit";
import { ToggleChip } from "../../core/ui/kit/Chip";
import { Segmented } from "../../core/ui/kit/Segmented";
import { pluralForm, toolFileName } from "../toolText";
import { ErrorLine, Field, FieldGroup } from "../../core/ui/kit/Field";
import "./series.css";

export { seriesPath, type Episode, type Series };
export const SERIES_POLL_MS = 8_000;
export const MIN_IDEA = 15;
export const SERIES_STYLES = ["Кино", "3D-мультфильм", "Аниме", "Реализм", "Комикс", "Ситком"] as const;
export const IDEA_EXAMPLES = [
  "Кот-детектив Барсик расследует странные пропажи в кофейне, где работает его хозяйка",
  "Девушка-бариста узнаёт, что её постоянный гость - путешественник во времени",
  "Два соседа по офису соревнуются, кто первым запустит свой стартап",
];
const INTRO =
  "Мини-сериалы для Reels и Shorts: история на много серий с одними и теми же героями. Нейросеть придумает сериал и план серий, «Режиссёр» снимет каждую - с крючком в начале и клиффхэнгером в конце.";

const STATUS_TEXTS: Record<string, string> = {
  draft: "сценарий готов",
  queued: "в очереди",
  running: "снимается",
  cancelling: "отменяется",
  done: "готово",
  error: "не получилось",
};

/** An episode's status as its line shows it: running ones with their per cent. */
export function episodeStatusText(e: Pick<Episode, "status" | "progress">): string {
  if (!e.status) return "";
  const text = Object.hasOwn(STATUS_TEXTS, e.status) ? STATUS_TEXTS[e.status] : e.status;
  return e.status === "running" ? `${text} ${Math.round(e.progress ?? 0)}%` : text;
}

/** "5 серий · снято 2 · Аня, Боря". */
export function seriesCountLine(s: Pick<Series, "episodes" | "heroes">): string {
  const n = s.episodes.length;
  const done = s.episodes.filter((e) => e.status === "done").length;
  let line = `${n} ${pluralForm(n, "серия", "серии", "серий")} · снято ${done}`;
  if (s.heroes.length > 0) line += " · " + s.heroes.map((h) => h.name).join(", ");
  return line;
}

/** The text of an idea example's chip. */
export const exampleChip = (text: string) => text.slice(0, 42) + "…";

const isActive = (e: Episode) => e.status === "queued" || e.status === "running";

// ---- the creation form -----------------------------------------------------------------------------

interface CreateProps {
  canCancel: boolean;
  onCancel: () => void;
  onCreated: (s: Series) => void;
}

export function SeriesCreateForm({ canCancel, onCancel, onCreated }: CreateProps) {
  const [idea, setIdea] = useState("");
  const [heroes, setHeroes] = useState<Hero[] | null>(null);
  const [picked, setPicked] = useState<string[]>([]);
  const [episodes, setEpisodes] = useState("5");
  const [duration, setDuration] = useState("45");
  const [style, setStyle] = useState<string>("Кино");
  const [running, setRunning] = useState(false);
  const [err, setErr] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    void loadHeroes(true).then((list) => live && setHeroes(list));
    return () => void (live = false);
  }, []);

  const toggle = (id: string) =>
    setPicked((p) => (p.includes(id) ? p.filter((x) => x !== id) : p.length < 3 ? [...p, id] : p));

  const create = async () => {
    setRunning(true);
    setErr(null);
    try {
      const s = await createSeries({
        idea: idea.trim(),
        heroes: picked,
        episodes: Number(episodes),
        duration: Number(duration),
        style,
        format: "9:16",
      });
      onCreated(s);
    } catch (e) {
      setErr(e);
    } finally {
      setRunning(false);
    }
  };

  return (
    <section className="sr-form vt-form" aria-label="Новый сериал">
      <Field label="О чём сериал">
        <textarea
          rows={3}
          maxLength={1500}
          value={idea}
          placeholder="Кто герои, что с ними происходит, какая у истории цель или тайна"
          onChange={(e) => setIdea(e.currentTarget.value)}
        />
      </Field>
      <div className="sr-chips">
        {IDEA_EXAMPLES.map((x) => (
          <button key={x} type="button" className="st-chip" title={x} onClick={() => setIdea(x)}>
            {exampleChip(x)}
          </button>
        ))}
      </div>
      <FieldGroup
        label={
          <>
            Герои сериала <small className="vt-hint">до 3, одинаковые во всех сериях</small>
          </>
        }
      >
        {heroes === null ? (
          <p className="vt-hint">Загружаю героев…</p>
        ) : (
          <>
            <div className="sr-heroes" role="group" aria-label="Герои сериала">
              {heroes.map((h) => {
                const on = picked.includes(h.id);
                const img = h.sheet || h.refs?.[0];
                return (
                  <ToggleChip
                    key={h.id}
                    className="sr-hero"
                    on={on}
                    disabled={!on && picked.length >= 3}
                    onToggle={() => toggle(h.id)}
                  >
                    {img ? <img src={absoluteUrl(img)} alt="" /> : <Icon name="user" size={20} />}
                    <span>{h.name}</span>
                    {on && <Icon name="check" size={14} />}
                  </ToggleChip>
                );
              })}
              <button type="button" className="sr-hero new" onClick={() => openHeroes()}>
                <Icon name="plus" size={20} />
                <span>Новый герой</span>
              </button>
            </div>
            <p className="vt-hint">
              {heroes.length > 0
                ? "Без героев нейросеть придумает персонажей сама, но выглядеть от серии к серии они будут по-разному."
                : "Создайте героев в «Моих героях» - по фото или по описанию, и они будут одинаковыми во всех сериях."}
            </p>
          </>
        )}
      </FieldGroup>
      <div className="sr-options">
        <FieldGroup label="Серий в плане">
          <Segmented
            className="st-seg"
            label="Серий в плане"
            value={episodes}
            onChange={setEpisodes}
            options={["3", "5", "8"].map((n) => [n, n] as const)}
          />
        </FieldGroup>
        <FieldGroup label="Длина серии">
          <Segmented
            className="st-seg"
            label="Длина серии"
            value={duration}
            onChange={setDuration}
            options={["30", "45", "60", "90"].map((n) => [n, n + " с"] as const)}
          />
        </FieldGroup>
        <FieldGroup label="Стиль">
          <Segmented
            className="st-seg"
            label="Стиль"
            value={style}
            onChange={setStyle}
            options={SERIES_STYLES.map((x) => [x, x] as const)}
          />
        </FieldGroup>
      </div>
      <div className="vt-startrow">
        <button
          type="button"
          className="primary"
          disabled={running || idea.trim().length < MIN_IDEA}
          onClick={() => void create()}
        >
          {running ? "Придумываю сериал…" : "Придумать сериал"}
        </button>
        {canCancel && (
          <button type="button" disabled={running} onClick={onCancel}>
            Отмена
          </button>
        )}
      </div>
      <ErrorLine error={err} />
    </section>
  );
}

// ---- the series page -------------------------------------------------------------------------------

type Busy = "episode" | "more" | "change" | "delete" | null;

interface EditorProps {
  series: Series;
  onBack: () => void;
  onChange: (s: Series) => void;
  onDeleted: (id: string) => void;
  onOpenJob: (jobId: string) => void;
  /** Times the poll of running episodes (tests pass a manual clock). */
  clock?: Clock;
}

function Synopsis({
  e,
  disabled,
  onSave,
}: {
  e: Episode;
  disabled: boolean;
  onSave: (text: string) => void;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(e.synopsis);
  const cancelled = useRef(false);
  if (e.job || !editing) {
    if (e.job) return <p className="sr-synopsis">{e.synopsis}</p>;
    return (
      <button
        type="button"
        className="sr-synopsis edit"
        title="Нажмите, чтобы изменить"
        disabled={disabled}
        onClick={() => {
          cancelled.current = false;
          setText(e.synopsis);
          setEditing(true);
        }}
      >
        {e.synopsis}
      </button>
    );
  }
  return (
    <textarea
      className="sr-synopsis"
      rows={3}
      maxLength={600}
      aria-label={"Сюжет серии " + e.n}
      autoFocus
      value={text}
      onChange={(ev) => setText(ev.currentTarget.value)}
      onKeyDown={(ev) => {
        if (ev.key !== "Escape") return;
        ev.preventDefault();
        cancelled.current = true;
        setEditing(false);
      }}
      onBlur={() => {
        setEditing(false);
        if (cancelled.current) return;
        const next = text.trim();
        if (next && next !== e.synopsis.trim()) onSave(next);
      }}
    />
  );
}

export function SeriesEditor({ series, onBack, onChange, onDeleted, onOpenJob, clock }: EditorProps) {
  const [busy, setBusy] = useState<Busy>(null);
  const [runningN, setRunningN] = useState<number | null>(null);
  const [err, setErr] = useState<unknown>(null);
  const [pollStopped, setPollStopped] = useState(false);
  const saver = useSaveWithProgress();
  const latest = useRef(onChange);
  latest.current = onChange;

  const active = series.episodes.some(isActive);
  const path = seriesPath(series.id);
  // Every change made here counts; a poll reply asked for before the last change is not applied,
  // so it cannot take back an episode just started or an edit just saved.
  const changes = useRef(0);
  const poll = usePoll(
    ["series", series.id],
    async ({ signal }) => {
      const asked = changes.current;
      return { asked, series: await loadSeries(series.id, signal) };
    },
    // The series came with the list just now: the first poll waits one pause.
    { everyMs: SERIES_POLL_MS, enabled: active && !pollStopped && path !== null, clock, waitFirst: true },
  );
  useEffect(() => {
    const d = poll.data;
    if (d?.series && d.asked === changes.current) latest.current(d.series);
  }, [poll.data]);
  useEffect(() => {
    // A series that is gone or not the user's any more is not asked for again.
    if (!poll.gone) return;
    setPollStopped(true);
    setErr(poll.error);
  }, [poll.gone, poll.error]);

  const run = async (what: Exclude<Busy, null>, work: () => Promise<void>) => {
    setBusy(what);
    setErr(null);
    changes.current += 1;
    try {
      await work();
    } catch (e) {
      setErr(e);
    } finally {
      changes.current += 1;
      setBusy(null);
      setRunningN(null);
    }
  };

  const change = (body: Record<string, unknown>) =>
    run("change", async () => {
      const s = await changeSeries(series.id, body);
      if (s) onChange(s);
    });

  const shoot = (e: Episode) => {
    setRunningN(e.n);
    return run("episode", async () => {
      const { job: id, status } = await shootEpisode(series.id, e.n);
      onChange({
        ...series,
        episodes: series.episodes.map((x) => (x.n === e.n ? { ...x, job: id, status } : x)),
      });
      onOpenJob(id);
    });
  };

  const more = () =>
    run("more", async () => {
      const s = await moreEpisodes(series.id);
      if (s) onChange(s);
    });

  const remove = async () => {
    const yes = await askConfirm(`Удалить сериал «${series.title}»? Снятые серии останутся в «Моих видео».`, {
      danger: true,
      ok: "Удалить",
    });
    if (!yes) return;
    await run("delete", async () => {
      await deleteSeries(series.id);
      onDeleted(series.id);
    });
  };

  const ids = series.heroes.map((h) => h.id);
  const firstOpen = series.episodes.find((e) => e.status !== "done")?.n ?? null;
  const off = busy !== null;

  return (
    <div className="sr-page">
      <button type="button" className="vt-link sr-back" onClick={onBack}>
        <span aria-hidden="true">←</span> Все сериалы
      </button>
      <header className="sr-head">
        <h2>{series.title}</h2>
        {series.logline && <p className="vt-intro">{series.logline}</p>}
        <div className="sr-tags">
          {series.tone && <span>{series.tone}</span>}
          <span>{series.duration} с серия</span>
          <span>{series.format}</span>
          {series.style && <span>{series.style}</span>}
        </div>
        {series.world && <p className="vt-hint">Мир: {series.world}</p>}
      </header>

      <section className="sr-cast vt-card" aria-label="Герои сериала">
        <div className="sr-castrow">
          {series.heroes.map((h) => (
            <span key={h.id} className="sr-member">
              {h.img ? <img src={absoluteUrl(h.img)} alt="" /> : <Icon name="user" size={18} />}
              <span>{h.name}</span>
              {!!h.voice && (
                <span className="sr-voice" title="Свой голос">
                  <Icon name="mic" size={12} />
                </span>
              )}
              <button
                type="button"
                className="ghost"
                aria-label={`Убрать ${h.name} из сериала`}
                title="Убрать из сериала"
                disabled={off}
                onClick={() => void change({ heroes: ids.filter((x) => x !== h.id) })}
              >
                <Icon name="close" size={12} />
              </button>
            </span>
          ))}
          {series.heroes.length < 3 && (
            <HeroPicker
              picked={ids}
              disabled={off}
              onPick={(h) => {
                if (!ids.includes(h.id)) void change({ heroes: [...ids, h.id] });
              }}
            />
          )}
          {series.extras.map((x) => (
            <button
              key={x.name}
              type="button"
              className="sr-extra"
              title={`Создайте героя, чтобы ${x.name} был одинаковым во всех сериях: ${x.desc}`}
              onClick={() => openHeroes({ name: x.name, desc: x.desc })}
            >
              <Icon name="plus" size={12} />
              {x.name}
            </button>
          ))}
        </div>
        {series.extras.length > 0 && (
          <p className="vt-hint">
            В истории есть ещё персонажи - создайте их героями, чтобы они не менялись от серии к серии, и
            добавьте в сериал.
          </p>
        )}
      </section>

      <ol className="sr-episodes" aria-label="Серии">
        {series.episodes.map((e) => {
          const status = episodeStatusText(e);
          const primary = e.n === firstOpen ? "primary" : undefined;
          const saveKey = "ep" + e.n;
          return (
            <li key={e.n} className="sr-episode vt-card">
              {e.video ? (
                <video
                  className="sr-video"
                  controls
                  preload="metadata"
                  poster={e.poster ? absoluteUrl(e.poster) : undefined}
                  src={absoluteUrl(e.video) + "#t=0.1"}
                />
              ) : (
                <span className="sr-num" aria-hidden="true">
                  {e.n}
                </span>
              )}
              <div className="sr-epbody">
                <div className="sr-epline">
                  <strong>
                    Серия {e.n}. {e.title}
                  </strong>
                  {status && <span className={"sr-status " + (e.status ?? "")}>{status}</span>}
                </div>
                <Synopsis
                  key={e.synopsis}
                  e={e}
                  disabled={off}
                  onSave={(synopsis) => void change({ episodes: [{ n: e.n, synopsis }] })}
                />
                {e.cliff && <p className="vt-hint">Финал: {e.cliff}</p>}
                <div className="vt-actions">
                  {e.video ? (
                    <>
                      <button
                        type="button"
                        disabled={saver.busy}
                        onClick={() =>
                          void saver.save(
                            saveKey,
                            e.video!,
                            toolFileName(`${series.title} - серия ${e.n}`) + ".mp4",
                          )
                        }
                      >
                        {saver.label(saveKey, "Сохранить")}
                      </button>
                      {e.job && (
                        <button type="button" disabled={off} onClick={() => onOpenJob(e.job!)}>
                          Открыть
                        </button>
                      )}
                    </>
                  ) : e.job ? (
                    <button
                      type="button"
                      className={primary}
                      disabled={off}
                      onClick={() => onOpenJob(e.job!)}
                    >
                      {e.status === "draft" ? "Открыть сценарий" : "Открыть"}
                    </button>
                  ) : (
                    <button type="button" className={primary} disabled={off} onClick={() => void shoot(e)}>
                      {busy === "episode" && runningN === e.n ? "Пишу сценарий серии…" : "Снять серию"}
                    </button>
                  )}
                </div>
              </div>
            </li>
          );
        })}
      </ol>

      <div className="vt-actions">
        <button type="button" disabled={off} onClick={() => void more()}>
          {busy === "more" ? "Придумываю продолжение…" : "Ещё 5 серий"}
        </button>
        <button type="button" className="danger" disabled={off} onClick={() => void remove()}>
          Удалить сериал
        </button>
      </div>
      <ErrorLine error={err} />
    </div>
  );
}

// ---- the tab -----------------------------------------------------------------------------------------

export interface SeriesViewProps {
  onOpenJob: (jobId: string) => void;
  clock?: Clock;
}

export function SeriesView({ onOpenJob, clock }: SeriesViewProps) {
  const [list, setList] = useState<Series[] | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const loads = useRef(0);

  const load = async () => {
    const mine = ++loads.current;
    try {
      const all = await loadSeriesList();
      if (mine !== loads.current) return;
      setList(all);
    } catch (e) {
      if (mine !== loads.current) return;
      setList((l) => l ?? []);
      showToast(e);
    }
  };

  useEffect(() => {
    void load();
    return () => void (loads.current += 1);
  }, []);

  const replace = (s: Series) => setList((l) => (l ?? []).map((x) => (x.id === s.id ? s : x)));
  const shown = open ? list?.find((s) => s.id === open) : undefined;

  let body;
  if (list === null) {
    body = (
      <div className="sr-wait" role="status" aria-label="Загружаю сериалы">
        <span className="st-spin" aria-hidden="true" />
      </div>
    );
  } else if (shown) {
    body = (
      <SeriesEditor
        key={shown.id}
        series={shown}
        clock={clock}
        onOpenJob={onOpenJob}
        onChange={replace}
        onBack={() => {
          setOpen(null);
          void load();
        }}
        onDeleted={(id) => {
          setList((l) => (l ?? []).filter((x) => x.id !== id));
          setOpen(null);
          void load();
        }}
      />
    );
  } else if (list.length === 0 || creating) {
    body = (
      <SeriesCreateForm
        canCancel={list.length > 0}
        onCancel={() => setCreating(false)}
        onCreated={(s) => {
          setList((l) => [s, ...(l ?? []).filter((x) => x.id !== s.id)]);
          setCreating(false);
          setOpen(s.id);
        }}
      />
    );
  } else {
    body = (
      <>
        <div>
          <button type="button" className="primary" onClick={() => setCreating(true)}>
            <Icon name="plus" size={14} />
            Новый сериал
          </button>
        </div>
        <ul className="sr-grid" aria-label="Ваши сериалы">
          {list.map((s) => {
            const cover = s.episodes[0]?.poster || s.heroes[0]?.img;
            return (
              <li key={s.id}>
                <button type="button" className="sr-card" onClick={() => setOpen(s.id)}>
                  <span className="sr-cover">
                    {cover ? <img src={absoluteUrl(cover)} alt="" /> : <Icon name="video" size={28} />}
                  </span>
                  <strong>{s.title}</strong>
                  <span className="sr-logline">{s.logline}</span>
                  <small>{seriesCountLine(s)}</small>
                </button>
              </li>
            );
          })}
        </ul>
      </>
    );
  }

  return (
    <div className="vt-page sr-view">
      {!shown && (
        <>
          <h2>Сериалы</h2>
          <p className="vt-intro">{INTRO}</p>
        </>
      )}
      {body}
    </div>
  );
}
