// "Режиссёр": a film of 15-90 seconds from an idea. The service writes a script of scenes, the
// user edits it (saved 400 ms after each pause), then the service shoots, voices, scores and edits
// the film while the page polls it every 3 s. A finished film can be re-voiced, reshot scene by
// scene or reshot as a whole. Only one of the page's requests runs at a time.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { pageClock, type Clock } from "../../core/service/clock";
import { absoluteUrl } from "../../core/service/origins";
import { Icon } from "../../core/ui/icons";
import { BrandStylePanel } from "../video/BrandStylePanel";
import { DirectorCastPicker, type DirectorCharacter } from "./DirectorCastPicker";
import { NarratorVoicePicker, type NarratorChoice } from "./NarratorVoicePicker";
import { stopSample } from "../voices/voiceSamples";
import { Row } from "../video/ClipsView";
import {
  backupVoiceText,
  CAMERA_MOVES,
  castWithMentions,
  characterCount,
  defaultOptions,
  directorModels,
  failedText,
  failedTitle,
  filmPath,
  filmStateText,
  FORMATS,
  isFilmRunning,
  lengthChoices,
  lengthLabel,
  MAX_CAST,
  MAX_SCENES,
  MIN_IDEA,
  modelForFormat,
  newScene,
  noVoiceTitle,
  openedOptions,
  partialText,
  revoiceMissingLabel,
  runningLine,
  SAVE_MS,
  scenePatch,
  scriptSummary,
  secondsLabel,
  shownResolution,
  STYLE_SUGGESTIONS,
  toggleCast,
  toggleWho,
  withCast,
  withSpeaker,
  type DirectorJob,
  type DirectorModel,
  type DirectorOptions,
  type DirectorScene,
  type DirectorScript,
  type SavedCharacter,
} from "./director";
import { loadHeroes, openHeroes } from "../heroes/heroes";
import { cancelFilm, deleteFilm, filmAction, loadFilm, loadFilms, saveDraft, writeFilm } from "../service";
import { ToolCheckbox, useSaveWithProgress } from "../toolKit";
import { Segmented } from "../../core/ui/kit/Segmented";
import {
  formatDateTime,
  formatSeconds,
  SUBTITLE_POSITIONS,
  SUBTITLE_STYLES,
  toolFileName,
} from "../toolText";
import { askRemoveDone, followJob, useJobPoll } from "../video/useVideoJob";
import { HistoryList, JobError, ProgressLine } from "../video/videoJobWidgets";
import "./director.css";
import { userText } from "../../core/text/errors";
import { Field } from "../../core/ui/kit/Field";

type Err = { text: string } | null;
type Busy = "write" | "rewrite" | "start" | "cancel" | "revoice" | "redo" | "redoAll" | "remove" | null;

export interface DirectorViewProps {
  jobId?: string | null;
  heroId?: string | null;
  onScrollTop?: () => void;
  /** The clock of the draft's save pause and the running film's poll (tests pass a manual one). */
  clock?: Clock;
}

// ---- the form ----------------------------------------------------------------------------------

interface FormProps {
  o: DirectorOptions;
  set: (patch: Partial<DirectorOptions>) => void;
  models: DirectorModel[];
  locked: boolean;
  onCast: (h: DirectorCharacter | null) => void;
  onCastBusy: (busy: boolean) => void;
}

const showHints = {
  none: "Эта модель не умеет снимать по фото - выберите другую видеомодель",
  keyframe: "Для сцены с героем сначала нарисуем кадр по его фото, потом оживим - это входит в цену сцены",
  refs: "Видеомодель получит фото героя и снимет его в каждой отмеченной сцене",
} as const;

const DirectorForm = memo(function DirectorForm({ o, set, models, locked, onCast, onCastBusy }: FormProps) {
  const model = models.find((m) => m.id === o.model);
  const chars = characterCount(o);
  const offered = models.filter((m) => m.aspects.includes(o.format));
  const resolution = shownResolution(model, o.resolution);
  const castNote = (k: number, note: string) => {
    const cast = (o.cast ?? []).map((c, i) => (i === k ? { ...c, note } : c));
    set(withCast(o, cast));
  };
  return (
    <>
      <Row label="Идея ролика">
        <textarea
          aria-label="Идея ролика"
          rows={4}
          maxLength={2000}
          value={o.idea}
          placeholder="Например: реклама кофейни «Зерно» - утро, бариста, первая чашка, уютный зал, призыв зайти по дороге на работу"
          onChange={(e) => set({ idea: e.currentTarget.value })}
        />
      </Row>
      <Row label={`Длительность: ${o.duration} с`}>
        <input
          type="range"
          aria-label="Длительность"
          min={15}
          max={90}
          step={5}
          value={o.duration}
          onChange={(e) => set({ duration: Number(e.currentTarget.value) })}
        />
      </Row>
      <Row label="Формат">
        <Segmented
          className="st-seg"
          label="Формат"
          value={o.format}
          options={FORMATS}
          onChange={(format) => set({ format, model: modelForFormat(models, o.model, format) })}
        />
      </Row>
      <Row label="Стиль">
        <input
          type="text"
          aria-label="Стиль"
          maxLength={200}
          value={o.style}
          placeholder="Кино, тёплый свет"
          onChange={(e) => set({ style: e.currentTarget.value })}
        />
        <div className="dr-chips">
          {STYLE_SUGGESTIONS.map((s) => (
            <button key={s} type="button" aria-pressed={o.style === s} onClick={() => set({ style: s })}>
              {s}
            </button>
          ))}
        </div>
      </Row>
      <Row label={`Герои (необязательно, до ${MAX_CAST})`}>
        <p className="vt-hint">
          Отметьте сохранённых героев - они будут одинаковыми во всех сценах. В идее зовите их по имени: «@Аня
          заходит в кофейню». Герой со своим голосом сам говорит свои реплики.{" "}
          <button type="button" className="vt-link dr-inline" onClick={() => openHeroes()}>
            Все герои и лист ракурсов
          </button>
        </p>
        <DirectorCastPicker
          hero={o.hero}
          cast={o.cast}
          disabled={locked}
          onPick={onCast}
          onBusy={onCastBusy}
        />
        {(o.cast ?? []).map((c, k) => (
          <input
            key={c.id}
            type="text"
            maxLength={300}
            aria-label={`Пожелание к образу: ${c.name}`}
            value={c.note}
            placeholder={`${c.name}: пожелание к образу в этом ролике (необязательно)`}
            onChange={(e) => castNote(k, e.currentTarget.value)}
          />
        ))}
        {!o.cast?.length && o.hero && (
          <input
            type="text"
            maxLength={300}
            aria-label="Пожелание к образу"
            value={o.hero.note}
            placeholder="Пожелание к образу в этом ролике: например, в той же одежде, что на фото"
            onChange={(e) => set({ hero: { ...o.hero!, note: e.currentTarget.value } })}
          />
        )}
        {chars > 0 && model && <p className="vt-hint dr-showhint">{showHints[model.show]}</p>}
      </Row>
      <Row label="Видеомодель для сцен">
        <select
          aria-label="Видеомодель для сцен"
          value={o.model}
          onChange={(e) => set({ model: e.currentTarget.value, resolution: null })}
        >
          {offered.map((m) => (
            <option key={m.id} value={m.id} disabled={chars > 0 && m.show === "none"}>
              {m.name + (chars > 0 && m.show === "none" ? " - без героя" : "")}
            </option>
          ))}
        </select>
      </Row>
      {model && model.resolutions.length > 1 && (
        <Row label="Качество">
          <Segmented
            className="st-seg"
            label="Качество"
            value={resolution ?? ""}
            options={model.resolutions.map((r) => [r, r] as const)}
            onChange={(r) => set({ resolution: r })}
          />
        </Row>
      )}
      <div className="vt-checks">
        <ToolCheckbox label="Голос диктора" checked={o.voiceover} onChange={(c) => set({ voiceover: c })} />
        <ToolCheckbox label="Фоновая музыка" checked={o.music} onChange={(c) => set({ music: c })} />
        <ToolCheckbox
          label="Субтитры"
          checked={o.subs}
          disabled={!o.voiceover}
          onChange={(c) => set({ subs: c })}
        />
        <ToolCheckbox
          label="Сцены продолжают друг друга"
          checked={o.continuity}
          disabled={!!model && !model.i2v}
          title={model && !model.i2v ? "Эта модель не умеет начинать с кадра" : undefined}
          onChange={(c) => set({ continuity: c })}
        />
        <ToolCheckbox
          label="Синхрон губ"
          checked={o.lipsync}
          disabled={chars === 0 || !o.voiceover}
          title={chars === 0 || !o.voiceover ? "Нужны герои и голос" : undefined}
          onChange={(c) => set({ lipsync: c })}
        />
      </div>
      {o.lipsync && (
        <p className="vt-hint">
          Герой, который говорит реплику, сам её произносит - губы двигаются под голос (свой голос героя или
          подобранный по полу). Если синхрон в какой-то сцене не получится, она войдёт в ролик без него.
        </p>
      )}
      {o.continuity && (
        <p className="vt-hint">
          Последний кадр сцены станет первым кадром следующей - переходы плавнее, но сцены снимаются по
          очереди, дольше.
        </p>
      )}
      {o.voiceover && (
        <NarratorVoicePicker
          v={{ voiceModel: o.voiceModel, voice: o.voice ?? "", myVoice: o.myVoice }}
          onChange={set}
          locked={locked}
        />
      )}
      {o.voiceover && o.subs && (
        <>
          <Row label="Шаблон субтитров">
            <select
              aria-label="Шаблон субтитров"
              value={o.subStyle}
              onChange={(e) => set({ subStyle: e.currentTarget.value })}
            >
              {SUBTITLE_STYLES.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.label}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Положение субтитров">
            <Segmented
              className="st-seg"
              label="Положение субтитров"
              value={o.subPos}
              options={SUBTITLE_POSITIONS.map((p) => [p.id, p.label] as const)}
              onChange={(p) => set({ subPos: p })}
            />
          </Row>
        </>
      )}
      <details className="vt-brand">
        <summary>
          Фирменный стиль <small>{o.brand ? "логотип, шрифт и цвета в ролике" : "выключен"}</small>
        </summary>
        <ToolCheckbox
          label="Применить к этому ролику"
          checked={o.brand}
          onChange={(c) => set({ brand: c })}
        />
        <BrandStylePanel style={o.subStyle} mode={o.subMode} caps={o.caps} format={o.format} pos={o.subPos} />
      </details>
    </>
  );
});

// ---- the draft ---------------------------------------------------------------------------------

interface SceneProps {
  s: DirectorScene;
  i: number;
  count: number;
  durations: number[];
  cast: string[];
  single: boolean;
  voiceover: boolean;
  onChange: (i: number, s: DirectorScene) => void;
  onRemove: (i: number) => void;
}

/** One scene of the draft; drawn again only when its own scene or the film's settings change. */
const SceneEditor = memo(function SceneEditor({
  s,
  i,
  count,
  durations,
  cast,
  single,
  voiceover,
  onChange,
  onRemove,
}: SceneProps) {
  const n = i + 1;
  const put = (patch: Partial<DirectorScene>) => onChange(i, { ...s, ...patch });
  const lengths = lengthChoices(durations);
  if (!lengths.includes(s.dur)) lengths.push(s.dur);
  return (
    <li className="dr-scene" aria-label={`Сцена ${n}`}>
      <div className="dr-scenehead">
        <strong>Сцена {n}</strong>
        <select
          aria-label={`Длина сцены ${n}`}
          value={String(s.dur)}
          onChange={(e) => put({ dur: Number(e.currentTarget.value) })}
        >
          {lengths.map((v) => (
            <option key={v} value={String(v)}>
              {lengthLabel(v, durations)}
            </option>
          ))}
        </select>
        <select
          aria-label={`Камера в сцене ${n}`}
          value={s.camera}
          onChange={(e) => put({ camera: e.currentTarget.value })}
        >
          {CAMERA_MOVES.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
        {cast.map((name, k) => (
          <button
            key={k}
            type="button"
            className="dr-who"
            aria-pressed={s.who.includes(k)}
            title={`${name} в кадре`}
            onClick={() => onChange(i, toggleWho(s, k))}
          >
            {name}
          </button>
        ))}
        {cast.length === 0 && single && (
          <button
            type="button"
            className="dr-who"
            aria-pressed={s.hero}
            title="Главный герой в кадре"
            onClick={() => put({ hero: !s.hero })}
          >
            {s.hero ? "С героем" : "Без героя"}
          </button>
        )}
        {count > 1 && (
          <button
            type="button"
            className="vt-iconbtn dr-remove"
            aria-label={`Убрать сцену ${n}`}
            title={`Убрать сцену ${n}`}
            onClick={() => onRemove(i)}
          >
            <Icon name="trash" size={15} />
          </button>
        )}
      </div>
      <Field className="dr-field" label="Кадр для видеомодели">
        <textarea
          rows={2}
          maxLength={1500}
          value={s.visual}
          onChange={(e) => put({ visual: e.currentTarget.value })}
        />
      </Field>
      <Field className="dr-field" label="Надпись на экране">
        <input
          type="text"
          maxLength={60}
          value={s.text}
          placeholder="без надписи"
          onChange={(e) => put({ text: e.currentTarget.value })}
        />
      </Field>
      {voiceover && (
        <div className="dr-field">
          {cast.length > 0 ? (
            <span className="dr-linehead">
              Реплика ·{" "}
              <select
                aria-label={`Кто говорит в сцене ${n}`}
                value={s.speaker === null ? "" : String(s.speaker)}
                onChange={(e) => {
                  const v = e.currentTarget.value;
                  onChange(i, withSpeaker(s, v === "" ? null : Number(v)));
                }}
              >
                <option value="">диктор за кадром</option>
                {cast.map((name, k) => (
                  <option key={k} value={String(k)}>
                    {"говорит " + name}
                  </option>
                ))}
              </select>
            </span>
          ) : (
            <span>Голос диктора</span>
          )}
          <input
            type="text"
            maxLength={400}
            aria-label={`Реплика сцены ${n}`}
            value={s.voice}
            placeholder="без голоса"
            onChange={(e) => put({ voice: e.currentTarget.value })}
          />
        </div>
      )}
    </li>
  );
});

interface DraftProps {
  job: DirectorJob;
  script: DirectorScript;
  o: DirectorOptions;
  total: number;
  durations: number[];
  setScript: (f: (s: DirectorScript) => DirectorScript) => void;
  busy: Busy;
  blocked: boolean;
  err: Err;
  onRewrite: (note: string) => Promise<boolean>;
  onStart: () => void;
  onReset: () => void;
}

function DraftEditor({
  script,
  o,
  total,
  durations,
  setScript,
  busy,
  blocked,
  err,
  onRewrite,
  onStart,
  onReset,
}: DraftProps) {
  const [note, setNote] = useState("");
  const castNames = useMemo(() => (o.cast ?? []).map((c) => c.name), [o.cast]);
  const onChange = useCallback(
    (i: number, s: DirectorScene) =>
      setScript((sc) => ({ ...sc, scenes: sc.scenes.map((x, k) => (k === i ? s : x)) })),
    [setScript],
  );
  const onRemove = useCallback(
    (i: number) => setScript((sc) => ({ ...sc, scenes: sc.scenes.filter((_, k) => k !== i) })),
    [setScript],
  );
  const n = script.scenes.length;
  return (
    <section className="vt-form dr-draft" aria-label="Сценарий и раскадровка">
      <div>
        <strong>Сценарий и раскадровка</strong>
        <p className="vt-hint">{scriptSummary(n, total)}</p>
      </div>
      <Field className="dr-field" label="Название">
        <input
          type="text"
          maxLength={70}
          value={script.title}
          onChange={(e) => {
            const title = e.currentTarget.value;
            setScript((sc) => ({ ...sc, title }));
          }}
        />
      </Field>
      <ol className="dr-scenes">
        {script.scenes.map((s, i) => (
          <SceneEditor
            key={i}
            s={s}
            i={i}
            count={n}
            durations={durations}
            cast={castNames}
            single={!o.cast?.length && !!o.hero}
            voiceover={o.voiceover}
            onChange={onChange}
            onRemove={onRemove}
          />
        ))}
      </ol>
      {n < MAX_SCENES && (
        <button
          type="button"
          className="dr-add"
          onClick={() => setScript((sc) => ({ ...sc, scenes: [...sc.scenes, newScene(o)] }))}
        >
          <Icon name="plus" size={15} /> Сцена
        </button>
      )}
      {o.music && (
        <label className="dr-field">
          <span>Музыка</span>
          <textarea
            rows={2}
            maxLength={300}
            value={script.music}
            onChange={(e) => {
              const music = e.currentTarget.value;
              setScript((sc) => ({ ...sc, music }));
            }}
          />
          <small className="vt-hint">
            Описание для Suno, лучше по-английски: жанр, настроение, темп. Без вокала.
          </small>
        </label>
      )}
      <div className="dr-rewrite">
        <input
          type="text"
          aria-label="Что поменять в сценарии"
          maxLength={500}
          value={note}
          placeholder="Что поменять: короче, веселее, больше крупных планов…"
          onChange={(e) => setNote(e.currentTarget.value)}
        />
        <button
          type="button"
          disabled={busy !== null}
          onClick={() => void onRewrite(note).then((ok) => ok && setNote(""))}
        >
          {busy === "rewrite" ? "Переписываю…" : "Переписать сценарий"}
        </button>
      </div>
      <div className="vt-startrow">
        <button type="button" className="primary" disabled={busy !== null || blocked} onClick={onStart}>
          {busy === "start" ? "Запускаю…" : "Снять ролик"}
        </button>
        <button type="button" onClick={onReset}>
          Новая идея
        </button>
      </div>
      <JobError err={err} />
    </section>
  );
}

// ---- a running, failed or finished film ---------------------------------------------------------

function sceneState(job: DirectorJob, i: number): { cls: string; text: string } {
  const st = job.scenes?.[i]?.st ?? "";
  if (job.redo?.includes(i)) {
    return { cls: "waiting", text: job.redoMode === "voice" ? "озвучивается" : "снимается" };
  }
  if (st === "done") return { cls: "done", text: "готова" };
  if (st === "error") return { cls: "error", text: "не снялась" };
  return { cls: st === "running" ? "running" : "waiting", text: "снимается" };
}

function RunningFilm({
  job,
  err,
  cancelling,
  onCancel,
}: {
  job: DirectorJob;
  err: Err;
  cancelling: boolean;
  onCancel: () => void;
}) {
  const n = job.scenes?.length ?? 0;
  return (
    <section className="vt-card" aria-live="polite">
      <ProgressLine text={runningLine(job)} progress={job.progress} eta={job.eta} />
      {n > 0 && (
        <ol className="dr-marks" aria-label="Сцены">
          {Array.from({ length: n }, (_, i) => {
            const st = sceneState(job, i);
            return (
              <li key={i} className={st.cls} title={`Сцена ${i + 1}: ${st.text}`}>
                {i + 1}
              </li>
            );
          })}
        </ol>
      )}
      <p className="vt-note">
        Обычно ролик готов за 5-10 минут: сцены, диктор и музыка делаются одновременно, потом монтаж. Если у
        поставщика сбой, дольше - этап и время видно выше. Приложение можно закрыть - пришлём уведомление в
        приложение и Telegram.
      </p>
      {job.status !== "cancelling" && (
        <button type="button" className="vt-link" disabled={cancelling} onClick={onCancel}>
          Остановить съёмку
        </button>
      )}
      <JobError err={err} />
    </section>
  );
}

function FailedFilm({ job, onReset }: { job: DirectorJob; onReset: () => void }) {
  const text = failedText(job.error);
  return (
    <section className="vt-card">
      <strong>{failedTitle(job.error)}</strong>
      {text && <p>{text}</p>}
      <div className="vt-startrow">
        <button type="button" className="primary" onClick={onReset}>
          Новая идея
        </button>
      </div>
    </section>
  );
}

interface ResultProps {
  job: DirectorJob;
  script: DirectorScript;
  o: DirectorOptions;
  busy: Busy;
  err: Err;
  onReset: () => void;
  onRevoice: (scenes: number[] | undefined, v?: NarratorChoice) => Promise<boolean>;
  onRedo: (i: number, patch: Partial<DirectorScene>) => Promise<boolean>;
  onRedoAll: () => void;
}

function FinishedFilm({ job, script, o, busy, err, onReset, onRevoice, onRedo, onRedoAll }: ResultProps) {
  const saver = useSaveWithProgress();
  const r = job.result ?? {};
  const noVoice = r.noVoice ?? [];
  const backup = r.backupVoice ?? [];
  const voiced = script.scenes.flatMap((s, i) => (s.voice.trim() ? [i] : []));
  const [panel, setPanel] = useState<number[] | null>(null);
  const [editing, setEditing] = useState<{ i: number; s: DirectorScene } | null>(null);
  const fileBase = toolFileName(job.name);
  const format = o.format;
  const names = (s: DirectorScene) => {
    if (o.cast?.length)
      return s.who
        .map((k) => o.cast?.[k]?.name)
        .filter(Boolean)
        .join(", ");
    return s.hero ? "с героем" : "";
  };
  const openPanel = () => setPanel(voiced);
  return (
    <section className="vt-result dr-result">
      <div className="vt-resulthead">
        <div>
          <h3>{job.name}</h3>
          <small className="vt-hint">
            {formatSeconds(r.duration ?? job.duration ?? 0)} · {format}
          </small>
        </div>
        <button type="button" onClick={onReset}>
          Новый ролик
        </button>
      </div>
      {job.error && <p>{job.error}</p>}
      {noVoice.length > 0 && (
        <div className="dr-warn">
          <strong>{noVoiceTitle(noVoice)}</strong>
          <p>
            Сервис озвучки не ответил на эти реплики. Видео сцен и музыка останутся, переозвучим только эти
            реплики.
          </p>
          <button
            type="button"
            className="primary"
            disabled={busy !== null}
            onClick={() => void onRevoice(noVoice.map((k) => k - 1))}
          >
            {busy === "revoice" && !panel ? "Запускаю…" : revoiceMissingLabel(noVoice)}
          </button>
        </div>
      )}
      {backup.length > 0 && <p className="vt-hint">{backupVoiceText(backup)}</p>}
      {(r.partial ?? 0) > 0 && <p className="dr-warn">{partialText(r.partial ?? 0)}</p>}
      {r.video && (
        <video
          className={"dr-video f" + format.replace(":", "x")}
          controls
          preload="metadata"
          poster={r.poster ? absoluteUrl(r.poster) : undefined}
          src={absoluteUrl(r.video)}
        />
      )}
      <div className="vt-actions">
        {r.video && (
          <button
            type="button"
            className="primary"
            disabled={saver.busy}
            onClick={() => void saver.save("film", r.video!, fileBase + ".mp4")}
          >
            {saver.label("film", "Сохранить ролик")}
          </button>
        )}
        {o.voiceover && voiced.length > 0 && !panel && (
          <button type="button" disabled={busy !== null} onClick={openPanel}>
            Переозвучить
          </button>
        )}
        <button type="button" disabled={busy !== null} onClick={onRedoAll}>
          Переснять весь ролик
        </button>
      </div>
      {panel && (
        <RevoicePanel
          voiced={voiced}
          initial={panel}
          o={o}
          busy={busy}
          err={err}
          onClose={() => setPanel(null)}
          onGo={async (scenes, v) => {
            if (await onRevoice(scenes.length === voiced.length ? undefined : scenes, v)) setPanel(null);
          }}
        />
      )}
      <h4>Сцены</h4>
      <ol className="dr-shots">
        {script.scenes.map((s, i) => {
          const shot = job.scenes?.[i];
          const ed = editing?.i === i ? editing.s : null;
          const who = names(s);
          return (
            <li key={i}>
              <div className="dr-shotvideo">
                {shot?.st === "done" && shot.url ? (
                  <video
                    controls
                    preload="none"
                    poster={shot.poster ? absoluteUrl(shot.poster) : undefined}
                    src={absoluteUrl(shot.url)}
                  />
                ) : (
                  <span>{shot?.st === "error" ? "Не снялась" : "-"}</span>
                )}
              </div>
              <div className="dr-shotbody">
                <small>
                  {`Сцена ${i + 1} · ${secondsLabel(s.dur)}`}
                  {who && (o.cast?.length ? " · " + who : " · с героем")}
                  {shot?.st === "error" && shot.error ? " · " + shot.error : ""}
                </small>
                {!ed ? (
                  <>
                    <p>{s.visual}</p>
                    <div className="vt-actions">
                      <button type="button" disabled={busy !== null} onClick={() => setEditing({ i, s })}>
                        Переснять
                      </button>
                      {shot?.st === "done" && shot.url && (
                        <button
                          type="button"
                          disabled={saver.busy}
                          onClick={() =>
                            void saver.save("scene" + i, shot.url!, `${fileBase} - сцена ${i + 1}.mp4`)
                          }
                        >
                          {saver.label("scene" + i, "Файл")}
                        </button>
                      )}
                    </div>
                  </>
                ) : (
                  <div className="dr-shotedit">
                    <Field className="dr-field" label="Кадр для видеомодели">
                      <textarea
                        rows={2}
                        maxLength={1500}
                        value={ed.visual}
                        onChange={(e) => setEditing({ i, s: { ...ed, visual: e.currentTarget.value } })}
                      />
                    </Field>
                    <Field className="dr-field" label="Надпись">
                      <input
                        type="text"
                        maxLength={60}
                        value={ed.text}
                        onChange={(e) => setEditing({ i, s: { ...ed, text: e.currentTarget.value } })}
                      />
                    </Field>
                    {o.voiceover && (
                      <Field className="dr-field" label="Голос диктора">
                        <input
                          type="text"
                          maxLength={400}
                          value={ed.voice}
                          onChange={(e) => setEditing({ i, s: { ...ed, voice: e.currentTarget.value } })}
                        />
                      </Field>
                    )}
                    {characterCount(o) > 0 && (
                      <ToolCheckbox
                        label="Главный герой в кадре"
                        checked={ed.hero}
                        onChange={(c) => setEditing({ i, s: { ...ed, hero: c } })}
                      />
                    )}
                    <div className="vt-actions">
                      <button
                        type="button"
                        className="primary"
                        disabled={busy !== null}
                        onClick={() => void onRedo(i, scenePatch(s, ed)).then((ok) => ok && setEditing(null))}
                      >
                        {busy === "redo" ? "Запускаю…" : "Переснять"}
                      </button>
                      <button type="button" onClick={() => setEditing(null)}>
                        Отмена
                      </button>
                    </div>
                  </div>
                )}
              </div>
            </li>
          );
        })}
      </ol>
      {!panel && <JobError err={err} />}
    </section>
  );
}

function RevoicePanel({
  voiced,
  initial,
  o,
  busy,
  err,
  onClose,
  onGo,
}: {
  voiced: number[];
  initial: number[];
  o: DirectorOptions;
  busy: Busy;
  err: Err;
  onClose: () => void;
  onGo: (scenes: number[], v: NarratorChoice) => void;
}) {
  const [chosen, setChosen] = useState<number[]>(initial);
  const [v, setV] = useState<NarratorChoice>({
    voiceModel: o.voiceModel,
    voice: o.voice ?? "",
    myVoice: o.myVoice,
  });
  const toggle = (i: number) =>
    setChosen((c) => (c.includes(i) ? c.filter((x) => x !== i) : [...c, i].sort((a, b) => a - b)));
  return (
    <div className="vt-panel dr-revoice">
      <strong>Переозвучить</strong>
      <p className="vt-hint">
        Видео сцен и музыка останутся, заново запишем выбранные реплики и смонтируем ролик.
      </p>
      <div className="vt-checks">
        {voiced.map((i) => (
          <ToolCheckbox
            key={i}
            label={`Сцена ${i + 1}`}
            checked={chosen.includes(i)}
            onChange={() => toggle(i)}
          />
        ))}
      </div>
      <NarratorVoicePicker v={v} onChange={(p) => setV((x) => ({ ...x, ...p }))} locked={busy !== null} />
      <JobError err={err} />
      <div className="vt-actions">
        <button
          type="button"
          className="primary"
          disabled={chosen.length === 0 || busy !== null}
          onClick={() => onGo(chosen, v)}
        >
          {chosen.length === 0 ? "Выберите сцены" : busy === "revoice" ? "Запускаю…" : "Переозвучить"}
        </button>
        <button
          type="button"
          onClick={() => {
            stopSample();
            onClose();
          }}
        >
          Отмена
        </button>
      </div>
    </div>
  );
}

// ---- the list ----------------------------------------------------------------------------------

function FilmList({
  films,
  current,
  onPick,
  onRemove,
}: {
  films: DirectorJob[];
  current: string | null;
  onPick: (id: string) => void;
  onRemove: (job: DirectorJob) => void;
}) {
  return (
    <HistoryList
      title="Ваши ролики"
      rows={films.map((j) => ({
        id: j.id,
        name: j.name,
        line: `${formatDateTime(j.created_at)} · ${filmStateText(j)}`,
        removable: !isFilmRunning(j),
      }))}
      current={current}
      onPick={onPick}
      onRemove={(id) => {
        const film = films.find((f) => f.id === id);
        if (film) onRemove(film);
      }}
    />
  );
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
