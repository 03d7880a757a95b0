// "Режиссёр": a film of 15-90 seconds from an idea. The service writes a script of scenes, the
// user edits it (saved 400 ms after each pause), then the service shoots, voices, scores and edits
// the film while the page polls it every 3 s. A finished film can be re-voiced, reshot scene by
// scene or reshot as a whole. Only one of the page's requests runs at a time.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { pageClock, type Clock } from "../../core/service/clock";
import { type DirectorCharacter } from "./DirectorCastPicker";
import { type NarratorChoice } from "./NarratorVoicePicker";
import {
  castWithMentions,
  characterCount,
  defaultOptions,
  directorModels,
  filmPath,
  isFilmRunning,
  MAX_CAST,
  MIN_IDEA,
  openedOptions,
  SAVE_MS,
  toggleCast,
  withCast,
  type DirectorJob,
  type DirectorOptions,
  type DirectorScene,
  type DirectorScript,
  type SavedCharacter,
} from "./director";
import { loadHeroes } from "../heroes/heroes";
import { cancelFilm, deleteFilm, filmAction, loadFilm, loadFilms, saveDraft, writeFilm } from "../service";
import { askRemoveDone, followJob, useJobPoll } from "../video/useVideoJob";
import { JobError } from "../video/videoJobWidgets";
import { userText } from "../../core/text/errors";
import "./director.css";
import { DirectorForm } from "./DirectorForm";
import { DraftEditor } from "./DraftEditor";
import { RunningFilm, FailedFilm, FinishedFilm } from "./FilmResult";
import { FilmList } from "./FilmList";
import type { Err, Busy } from "./requests";

export interface DirectorViewProps {
  jobId?: string | null;
  heroId?: string | null;
  onScrollTop?: () => void;
  /** The clock of the draft's save pause and the running film's poll (tests pass a manual one). */
  clock?: Clock;
}

// ---- the page ----------------------------------------------------------------------------------
export function DirectorView({
  jobId = null,
  heroId = null,
  onScrollTop,
  clock = pageClock,
}: DirectorViewProps) {
  const models = useMemo(() => directorModels(), []);
  const [o, setO] = useState<DirectorOptions>(() => defaultOptions(models));
  const [job, setJob] = useState<DirectorJob | null>(null);
  const [script, setScriptState] = useState<DirectorScript | null>(null);
  const [quote, setQuote] = useState<{ total?: number } | null>(null);
  const [err, setErr] = useState<Err>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [castBusy, setCastBusy] = useState(false);
  const [films, setFilms] = useState<DirectorJob[]>([]);

  const alive = useRef(true);
  const jobRef = useRef<DirectorJob | null>(null);
  jobRef.current = job;
  const busyRef = useRef<Busy>(null);
  const latestEdit = useRef({ script, o });
  latestEdit.current = { script, o };
  // Set by the user's edits of a draft, so that taking a reply never saves it back.
  const dirty = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const set = useCallback((patch: Partial<DirectorOptions>) => {
    dirty.current = true;
    setO((prev) => ({ ...prev, ...patch }));
  }, []);
  const pickCast = useCallback((h: DirectorCharacter | null) => {
    dirty.current = true;
    setO((prev) => withCast(prev, h ? toggleCast(prev.cast ?? [], h) : []));
  }, []);
  const setScript = useCallback((f: (s: DirectorScript) => DirectorScript) => {
    dirty.current = true;
    setScriptState((s) => (s ? f(s) : s));
  }, []);

  const loadList = useCallback(async () => {
    try {
      const list = await loadFilms();
      if (alive.current && list) setFilms(list);
    } catch {
      // The list stays as it was.
    }
  }, []);

  /** Takes a film from a reply: its job and script, and its options over the form's. */
  const take = useCallback((j: DirectorJob) => {
    dirty.current = false;
    setJob(j);
    setScriptState(j.script ?? null);
    setQuote(j.quote ?? null);
    setO((prev) => openedOptions(prev, j.opts));
  }, []);

  // Only the last film asked for is shown, whichever reply comes last.
  const openSeq = useRef(0);
  const open = useCallback(
    async (id: string) => {
      const seq = ++openSeq.current;
      const latest = () => alive.current && openSeq.current === seq;
      try {
        const film = await loadFilm(id);
        if (!latest()) return;
        take(film);
        setErr(null);
      } catch (e) {
        if (latest()) setErr({ text: userText(e) });
      }
    },
    [take],
  );

  // The list follows the open film however it ends (its poll, a cancel, a failure).
  useEffect(() => setFilms((list) => followJob(list, job)), [job]);

  // Start: the list, the given film, or a character handed in for a new one.
  useEffect(() => {
    void loadList();
    if (jobId) {
      void open(jobId);
      return;
    }
    if (!heroId) return;
    void loadHeroes().then((heroes) => {
      const h = heroes.find((x) => x.id === heroId);
      if (!h || !alive.current) return;
      setO((prev) => {
        const cast = prev.cast ?? [];
        if (cast.some((c) => c.id === h.id) || cast.length >= MAX_CAST) return prev;
        return withCast(prev, toggleCast(cast, h));
      });
    });
  }, [jobId, heroId, loadList, open]);

  // A draft is saved 400 ms after the last edit; the reply's estimate is kept.
  const draftId = job?.status === "draft" && script ? job.id : null;
  useEffect(() => {
    if (!draftId || !script || !dirty.current) return;
    return clock.after(SAVE_MS, () => {
      if (!filmPath(draftId)) return;
      // The estimate is of this script and these options: a reply after another edit is not theirs.
      const asked = { script, o };
      saveDraft(draftId, script, o).then(
        (quote) =>
          alive.current &&
          jobRef.current?.id === draftId &&
          latestEdit.current.script === asked.script &&
          latestEdit.current.o === asked.o &&
          quote &&
          setQuote(quote),
        () => {},
      );
    });
  }, [draftId, script, o, clock]);

  // A running film is polled every 3 s; a 403 or 404 ends the poll with the reply's text.
  const runningId = isFilmRunning(job) ? job!.id : null;
  useJobPoll<DirectorJob>(
    runningId ? filmPath(runningId) : null,
    (j) => {
      if (!alive.current || jobRef.current?.id !== runningId) return;
      setJob(j);
      if (j.script) setScriptState(j.script);
      if (!isFilmRunning(j)) void loadList();
    },
    (e) => {
      if (!alive.current) return;
      // The film is gone or no longer the user's: it stops here, and the error line says why.
      setErr({ text: userText(e) });
      setJob((j) => (j && j.id === runningId ? { ...j, status: "error", error: "" } : j));
    },
    clock,
  );

  /** Runs one of the page's requests; none starts while another runs. True when it went through. */
  const request = async (kind: Busy, work: () => Promise<void>): Promise<boolean> => {
    if (busyRef.current) return false;
    busyRef.current = kind;
    setBusy(kind);
    try {
      await work();
      if (alive.current) setErr(null);
      return true;
    } catch (e) {
      if (alive.current) setErr({ text: userText(e) });
      return false;
    } finally {
      busyRef.current = null;
      if (alive.current) setBusy(null);
    }
  };

  const model = models.find((m) => m.id === o.model);
  const chars = characterCount(o);
  const cannotShow = chars > 0 && model?.show === "none";
  const blocked = castBusy || cannotShow;

  const write = () =>
    request("write", async () => {
      let next = o;
      if (o.idea.includes("@")) {
        const cast = castWithMentions(o.cast ?? [], o.idea, (await loadHeroes()) as SavedCharacter[]);
        if (cast !== (o.cast ?? [])) next = withCast(o, cast);
      }
      setO(next);
      const film = await writeFilm(next);
      if (!alive.current) return;
      take(film);
      void loadList();
    });

  const rewrite = (note: string) =>
    request("rewrite", async () => {
      const j = jobRef.current!;
      const film = await filmAction(j.id, { action: "rewrite", note, opts: o });
      if (alive.current) take(film);
    });

  const start = () =>
    void request("start", async () => {
      const j = jobRef.current!;
      const film = await filmAction(j.id, { action: "start", script, opts: o });
      if (!alive.current) return;
      dirty.current = false;
      setJob(film);
      if (film.script) setScriptState(film.script);
      void loadList();
    });

  const cancel = () =>
    void request("cancel", async () => {
      const j = jobRef.current!;
      try {
        await cancelFilm(j.id);
      } finally {
        await open(j.id);
      }
    });

  const act = (kind: Busy, body: Record<string, unknown>) =>
    request(kind, async () => {
      const j = jobRef.current!;
      const film = await filmAction(j.id, body);
      if (!alive.current) return;
      setJob(film);
      if (film.script) setScriptState(film.script);
      void loadList();
    });

  const revoice = (scenes: number[] | undefined, v?: NarratorChoice) =>
    act("revoice", { action: "revoice", ...(scenes ? { scenes } : {}), ...(v ? { opts: v } : {}) });
  const redo = (i: number, patch: Partial<DirectorScene>) =>
    act("redo", { action: "redo", scenes: [i], patch: { [i]: patch } });
  const redoAll = async () => {
    if (busyRef.current) return;
    const ok = await askConfirm(
      "Переснять весь ролик заново? Все сцены, голос и музыка будут сделаны заново.",
      { ok: "Переснять" },
    );
    if (ok) await act("redoAll", { action: "redoAll" });
  };

  const reset = () => {
    const j = jobRef.current;
    if (j && j.status === "draft" && filmPath(j.id))
      deleteFilm(j.id).then(
        () => void loadList(),
        () => {},
      );
    dirty.current = false;
    setJob(null);
    setScriptState(null);
    setQuote(null);
    setErr(null);
  };

  const remove = async (film: DirectorJob) => {
    if (film.status === "done" && !(await askRemoveDone(film.name))) return;
    await request("remove", async () => {
      await deleteFilm(film.id);
      if (jobRef.current?.id === film.id) {
        dirty.current = false;
        setJob(null);
        setScriptState(null);
        setQuote(null);
      }
    });
    void loadList();
  };

  const pick = (id: string) => {
    void open(id);
    onScrollTop?.();
  };

  const durations = model?.durations ?? [];
  const formShown = !job || job.status === "draft";
  const total = quote?.total ?? job?.duration ?? 0;
  const ideaShort = o.idea.trim().length < MIN_IDEA;
  return (
    <div className="vt-page dr-page">
      {formShown && (
        <>
          <h2>Режиссёр</h2>
          <p className="vt-intro">
            Идея превращается в готовый ролик на 15-90 секунд. Модель пишет сценарий и раскадровку, вы правите
            сцены, потом видеомодель снимает каждую сцену, диктор озвучивает, Suno пишет музыку, а мы
            монтируем всё с переходами и субтитрами.
          </p>
          <section className="vt-form dr-form" aria-label="Ролик">
            <DirectorForm
              o={o}
              set={set}
              models={models}
              locked={busy !== null}
              onCast={pickCast}
              onCastBusy={setCastBusy}
            />
            {!job && (
              <>
                <div className="vt-startrow">
                  <button
                    type="button"
                    className="primary"
                    disabled={busy !== null || blocked || ideaShort}
                    onClick={() => void write()}
                  >
                    {busy === "write" ? "Пишу сценарий…" : "Написать сценарий"}
                  </button>
                </div>
                <JobError err={err} />
              </>
            )}
          </section>
        </>
      )}
      {job?.status === "draft" && script && (
        <DraftEditor
          job={job}
          script={script}
          o={o}
          total={total}
          durations={durations}
          setScript={setScript}
          busy={busy}
          blocked={blocked}
          err={err}
          onRewrite={rewrite}
          onStart={start}
          onReset={reset}
        />
      )}
      {job && isFilmRunning(job) && (
        <RunningFilm job={job} err={err} cancelling={busy === "cancel"} onCancel={cancel} />
      )}
      {job?.status === "error" && <FailedFilm job={job} onReset={reset} />}
      {job?.status === "done" && script && (
        <FinishedFilm
          job={job}
          script={script}
          o={o}
          busy={busy}
          err={err}
          onReset={reset}
          onRevoice={revoice}
          onRedo={redo}
          onRedoAll={() => void redoAll()}
        />
      )}
      {job?.status === "error" && <JobError err={err} />}
      <FilmList films={films} current={job?.id ?? null} onPick={pick} onRemove={(f) => void remove(f)} />
    </div>
  );
}
