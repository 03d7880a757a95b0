// The studio's form for songs and instrumentals: the mode (a description, own lyrics or an own
// track), the model's versions and fine settings, the lyrics and style helpers, and the list of
// tracks with their players and the model's follow-up actions.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { AudioPlayer } from "../../chat";
import { modelsById, modelsOfKind } from "../../core/catalog";
import { showToast } from "../../core/events";
import { pickFiles, type LocalFile } from "../../core/files";
import { absoluteUrl } from "../../core/service/origins";
import type { MediaEntry } from "../../core/types";
import { Icon } from "../../core/ui/icons";
import { Field, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";
import { Switch } from "../../core/ui/kit/Switch";
import { useFileInput } from "../../core/ui/kit/useFileInput";
import {
  DESCRIPTION_MAX,
  INPUT_LABELS,
  LYRICS_MIN,
  MUSIC_IDEAS,
  STYLE_TAGS,
  fineCount,
  forModel,
  fromGeneration,
  instrumentalShown,
  lyricMode,
  lyricsShown,
  megabytes,
  minutesText,
  musicMedia,
  musicRefusal,
  pickTrack,
  startMusicMode,
  styleShown,
  tilePercent,
  trackTitle,
  withMode,
  type MusicMode,
  type MusicOptions,
  type MusicState,
} from "./musicKit";
import { NearView } from "./NearView";
import {
  ActionButtons,
  ActionSheet,
  actionLabel,
  actionOf,
  generateAgain,
  useResultActions,
  type ResultActions,
} from "./resultActions";
import { mediaFileName, type StudioGeneration, type StudioSeed } from "../studioKit";
import { useStudioModel, type StudioModel } from "../useStudioModel";
import {
  CreateButton,
  openResult,
  saveResult,
  GenError,
  GenTimer,
  Slider,
  StudioIntro,
  uploadAll,
  useSubmitShortcut,
  MediaFormFrame,
} from "../widgets";

export interface MusicFormProps {
  chatId: string | null;
  seed: StudioSeed | null;
  tabs?: ReactNode;
}

const VOCALS: [string, string][] = [
  ["", "Любой"],
  ["f", "Женский"],
  ["m", "Мужской"],
];
const VARIETY = (["Точно", "Обычно", "Разные", "Смело", "Максимум"] as const).map(
  (label, i) => [i, label] as const,
);

/** What a field's helper button says: idle, and while the model writes. */
const HELPER_TEXT = { lyrics: ["Написать текст", "Пишу…"], style: ["Подобрать", "Подбираю…"] } as const;

/** The helper of the lyrics or the style field; all helpers wait while one of them runs. */
function HelperButton({
  task,
  running,
  onRun,
}: {
  task: "lyrics" | "style";
  running: "lyrics" | "style" | null;
  onRun: (task: "lyrics" | "style") => void;
}) {
  return (
    <button type="button" className="st-helper" disabled={running !== null} onClick={() => onRun(task)}>
      <Icon name="sparkle" size={13} />
      {HELPER_TEXT[task][running === task ? 1 : 0]}
    </button>
  );
}

export function MusicForm({ chatId, seed, tabs }: MusicFormProps) {
  const st = useStudioModel("music", { chatId, seed });
  const models = useMemo(() => modelsOfKind("music"), []);
  const m = st.model;
  const spec = m?.media;
  const [description, setDescription] = useState(() =>
    Array.from(seed?.prompt ?? "")
      .slice(0, DESCRIPTION_MAX)
      .join(""),
  );
  const [form, setForm] = useState<MusicState>(() =>
    forModel(m, { mode: startMusicMode(m), opts: {}, track: null }),
  );
  const [helper, setHelper] = useState<"lyrics" | "style" | null>(null);
  const [uploading, setUploading] = useState(false);
  const formRef = useRef(form);
  formRef.current = form;

  const actions = useResultActions(st, {
    get: () => formRef.current.opts.style ?? "",
    tune: () => {
      const o = formRef.current.opts;
      const out: Record<string, unknown> = {};
      const style = (o.style ?? "").trim();
      if (style) out.style = style;
      for (const k of ["exclude", "vocal", "styleWeight", "weirdness", "variety"] as const)
        if (o[k] !== undefined && o[k] !== "") out[k] = o[k];
      return out;
    },
  });
  const { setSheet } = actions;

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setForm((f) => forModel(modelsById[st.modelId], f));
    setSheet(null);
  }, [st.modelId, setSheet]);

  const setOpts = (patch: Partial<MusicOptions>) => setForm((f) => ({ ...f, opts: { ...f.opts, ...patch } }));
  const setMode = (mode: MusicMode) => setForm((f) => withMode(m, f, mode));

  const addTrack = useCallback(
    async (files: LocalFile[]) => {
      const file = pickTrack(files);
      if (!file) return;
      if (file === "none") {
        showToast("Нужен аудиофайл: MP3, WAV или M4A");
        return;
      }
      const model = modelsById[st.modelId];
      if (!model?.media?.inputs?.length) {
        showToast(`${model?.name ?? "Эта модель"} не работает со своим треком - выберите Suno`);
        return;
      }
      setUploading(true);
      const [att] = await uploadAll([file]);
      setUploading(false);
      if (!att) return;
      setForm((f) => withMode(model, { ...f, track: att }, "track"));
    },
    [st.modelId],
  );
  const drop = useFileInput((files) => void addTrack(files), { lazy: true });

  const refusal = musicRefusal(m, form, description);
  const submit = () => {
    if (st.busy) return;
    if (refusal) {
      showToast(refusal);
      return;
    }
    const atts = form.mode === "track" && form.track ? [form.track] : [];
    void st.generate(description.trim(), atts, musicMedia(m, form));
  };
  useSubmitShortcut(submit);

  const runHelper = async (task: "lyrics" | "style") => {
    setHelper(task);
    const text = description.trim() || (form.opts.style ?? "").trim() || "";
    const answer = await st.assist(task, text);
    setHelper(null);
    if (answer !== null) setOpts(task === "lyrics" ? { lyrics: answer } : { style: answer });
  };

  const edit = useCallback((g: StudioGeneration) => {
    const back = fromGeneration(g);
    setDescription(Array.from(back.description).slice(0, DESCRIPTION_MAX).join(""));
    setForm({ mode: back.mode, opts: back.opts, track: back.track });
  }, []);

  const again = useCallback((g: StudioGeneration) => generateAgain(st, g), [st]);

  const lyricsRequired = spec?.lyrics === "required";
  const shortLyrics = lyricsRequired && (form.opts.lyrics ?? "").trim().length < LYRICS_MIN;
  const versions = spec?.versions ?? [];
  const inputs = spec?.inputs ?? [];
  const lyric = lyricMode(form.mode);
  const tracks = spec?.tracks ?? 1;

  return (
    <MediaFormFrame
      kind="music"
      st={st}
      m={m}
      models={models}
      tabs={tabs}
      drop={drop}
      sideLabel="Настройки трека"
      resultsLabel="Треки"
      side={
        <>
          {spec?.lyrics !== "none" && (
            <Segmented<MusicMode>
              className="st-chipset st-modes"
              label="Режим"
              value={form.mode}
              onChange={setMode}
              options={[
                ...(lyricsRequired ? [] : [["simple", "Просто"] as const]),
                ["custom", "Свой текст"],
                ...(inputs.length > 0 ? [["track", "Свой трек"] as const] : []),
              ]}
            />
          )}

          {versions.length > 1 && (
            <FieldGroup
              label={
                <>
                  Версия{" "}
                  <span className="st-panel-note">
                    {versions.find((v) => v[0] === form.opts.version)?.[2]}
                  </span>
                </>
              }
            >
              <Segmented
                className="st-chipset"
                label="Версия"
                value={form.opts.version}
                onChange={(version) => setOpts({ version })}
                options={versions.map(([id, label]) => [id, label] as const)}
              />
            </FieldGroup>
          )}

          {form.mode === "track" && (
            <>
              {form.track ? (
                <div className="st-trackcard">
                  <span
                    className="st-mtile"
                    style={{ ["--mix" as string]: `${tilePercent(form.track.url)}%` }}
                    aria-hidden="true"
                  >
                    <Icon name="music" size={16} />
                  </span>
                  <span className="st-trackcard-text">
                    <span className="st-trackcard-name">{form.track.name}</span>
                    <span className="st-panel-note">Ваш трек · {megabytes(form.track.size ?? 0)}</span>
                  </span>
                  <button
                    type="button"
                    className="st-iconbtn"
                    aria-label="Убрать трек"
                    title="Убрать трек"
                    onClick={() => setForm((f) => ({ ...f, track: null }))}
                  >
                    <Icon name="close" size={14} />
                  </button>
                </div>
              ) : (
                <button
                  type="button"
                  className="st-dropzone"
                  disabled={uploading}
                  onClick={() => void pickFiles("audio").then((files) => addTrack(files))}
                >
                  {uploading ? (
                    <span className="st-spin" aria-hidden="true" />
                  ) : (
                    <Icon name="music" size={20} />
                  )}
                  <strong>Загрузите свой трек</strong>
                  <span>
                    MP3, WAV или M4A до 10 МБ, до 8 минут. Только музыку, на которую у вас есть права
                  </span>
                </button>
              )}
              <FieldGroup
                label={
                  <>
                    Что сделать{" "}
                    <span className="st-panel-note">{INPUT_LABELS[form.opts.input ?? ""]?.[1]}</span>
                  </>
                }
              >
                <Segmented
                  className="st-chipset"
                  label="Что сделать"
                  value={form.opts.input}
                  onChange={(input) => setOpts({ input })}
                  options={inputs.map((id) => [id, INPUT_LABELS[id]?.[0] ?? id] as const)}
                />
              </FieldGroup>
            </>
          )}

          <Field
            label={
              <>
                {spec?.lyrics === "none"
                  ? "Описание музыки"
                  : form.mode === "track"
                    ? "Описание (необязательно)"
                    : lyric
                      ? "Описание песни"
                      : "О чём песня"}
                <span className="st-panel-note st-counter">
                  {description.length}/{DESCRIPTION_MAX}
                </span>
              </>
            }
          >
            <textarea
              className="st-input"
              rows={lyric ? 3 : 6}
              maxLength={DESCRIPTION_MAX}
              value={description}
              placeholder={spec?.skin?.placeholder || "Песня о…"}
              onChange={(e) => setDescription(e.currentTarget.value)}
            />
          </Field>

          {lyricsShown(m, form) && (
            <FieldGroup
              label={
                <>
                  Текст песни
                  <HelperButton task="lyrics" running={helper} onRun={(t) => void runHelper(t)} />
                </>
              }
            >
              <textarea
                className="st-input"
                rows={9}
                aria-label="Текст песни"
                value={form.opts.lyrics ?? ""}
                placeholder={"[Куплет 1]\n…\n[Припев]\n…"}
                onChange={(e) => setOpts({ lyrics: e.currentTarget.value })}
              />
              {shortLyrics && (
                <p className="st-note warn">
                  {m?.name} поёт только по тексту: напишите его или нажмите «Написать текст»
                </p>
              )}
            </FieldGroup>
          )}

          {styleShown(m, form) && (
            <FieldGroup
              label={
                <>
                  Стиль музыки
                  <HelperButton task="style" running={helper} onRun={(t) => void runHelper(t)} />
                </>
              }
            >
              <input
                className="st-input"
                aria-label="Стиль музыки"
                value={form.opts.style ?? ""}
                placeholder="инди-поп, женский вокал, 110 bpm"
                onChange={(e) => setOpts({ style: e.currentTarget.value })}
              />
              <div className="st-styletags">
                {STYLE_TAGS.map((tag) => (
                  <button
                    key={tag}
                    type="button"
                    onClick={() => {
                      const cur = (formRef.current.opts.style ?? "").trim();
                      setOpts({ style: cur ? cur + ", " + tag : tag });
                    }}
                  >
                    + {tag}
                  </button>
                ))}
              </div>
            </FieldGroup>
          )}

          {lyric && spec?.advanced && (
            <Field label="Название">
              <input
                className="st-input"
                value={form.opts.title ?? ""}
                placeholder="Необязательно"
                onChange={(e) => setOpts({ title: e.currentTarget.value })}
              />
            </Field>
          )}

          {instrumentalShown(m, form) && (
            <Switch
              className="switch switch-sm"
              checked={!!form.opts.instrumental}
              onChange={(on) => setOpts({ instrumental: on })}
            >
              Без вокала
            </Switch>
          )}

          {spec?.advanced && <FineSettings form={form} setForm={setForm} />}

          <p className="st-note">
            {tracks > 1 ? `Придут ${tracks} варианта` : "Придёт один трек"} · обычно 1-2 минуты
          </p>
          <CreateButton st={st} disabled={st.busy || refusal !== null} onGo={submit} />
        </>
      }
      results={
        <>
          {st.gens.length > 0 ? (
            <TrackList
              st={st}
              actions={actions}
              style={form.opts.style ?? ""}
              setStyle={(style) => setOpts({ style })}
              onEdit={edit}
              onAgain={again}
            />
          ) : (
            <StudioIntro
              st={st}
              title="Какую песню напишем?"
              ideas={MUSIC_IDEAS}
              onIdea={(t) => setDescription(t)}
            />
          )}
        </>
      }
    />
  );
}

function FineSettings({
  form,
  setForm,
}: {
  form: MusicState;
  setForm: (change: (f: MusicState) => MusicState) => void;
}) {
  const o = form.opts;
  const set = (patch: Partial<MusicOptions>) => setForm((f) => ({ ...f, opts: { ...f.opts, ...patch } }));
  const count = fineCount(o);
  const lyric = lyricMode(form.mode);
  const exclude = (
    <Field
      label={
        <>
          Исключить <span className="st-panel-note">стили и инструменты, которых не должно быть</span>
        </>
      }
    >
      <input
        className="st-input"
        value={o.exclude ?? ""}
        placeholder="металл, автотюн, барабаны"
        onChange={(e) => set({ exclude: e.currentTarget.value })}
      />
    </Field>
  );
  return (
    <details className="st-fine">
      <summary>Тонкие настройки {count > 0 && <span className="st-badge">{count}</span>}</summary>
      <div className="st-fine-body">
        {exclude}
        {!lyric && (
          <p className="st-note">Голос, длина, следование стилю и необычность - во вкладке «Свой текст».</p>
        )}
        {lyric && (
          <>
            {!o.instrumental && (
              <FieldGroup label="Голос">
                <Segmented
                  className="st-chipset"
                  label="Голос"
                  value={o.vocal ?? ""}
                  onChange={(v) => set({ vocal: v || undefined })}
                  options={VOCALS}
                />
              </FieldGroup>
            )}
            {form.mode !== "track" && (
              <FieldGroup
                label={
                  <>
                    Длина
                    <span className="st-panel-note">
                      {o.length !== undefined ? minutesText(o.length) : "как решит модель"}
                    </span>
                    {o.length !== undefined && (
                      <button type="button" className="st-helper" onClick={() => set({ length: undefined })}>
                        Авто
                      </button>
                    )}
                  </>
                }
              >
                <input
                  type="range"
                  aria-label="Длина"
                  min={30}
                  max={360}
                  step={10}
                  value={o.length ?? 180}
                  onChange={(e) => set({ length: Number(e.currentTarget.value) })}
                />
              </FieldGroup>
            )}
            <Slider
              label="Следовать стилю"
              hints={["Свободнее", "Строже"]}
              min={0}
              max={1}
              step={0.05}
              value={o.styleWeight ?? 0.5}
              onChange={(v) => set({ styleWeight: v })}
            />
            <Slider
              label="Необычность"
              hints={["Привычно", "Экспериментально"]}
              min={0}
              max={1}
              step={0.05}
              value={o.weirdness ?? 0.5}
              onChange={(v) => set({ weirdness: v })}
            />
            <FieldGroup label="Разнообразие вариантов">
              <Segmented
                className="st-chipset"
                label="Разнообразие вариантов"
                value={o.variety ?? 1}
                onChange={(variety) => set({ variety })}
                options={VARIETY}
              />
            </FieldGroup>
            {count > 0 && (
              <button
                type="button"
                className="st-helper"
                onClick={() =>
                  set({
                    exclude: undefined,
                    vocal: undefined,
                    styleWeight: undefined,
                    weirdness: undefined,
                    variety: undefined,
                    length: undefined,
                  })
                }
              >
                Сбросить настройки
              </button>
            )}
          </>
        )}
      </div>
    </details>
  );
}

export interface TrackListProps {
  st: StudioModel;
  actions: ResultActions;
  style: string;
  setStyle: (style: string) => void;
  onEdit: (g: StudioGeneration) => void;
  onAgain: (g: StudioGeneration) => void;
}

/** The tracks of the session, newest generation first; one row per media item. */
export function TrackList({ st, actions, style, setStyle, onEdit, onAgain }: TrackListProps) {
  const [open, setOpen] = useState<Record<string, "lyrics" | "actions" | undefined>>({});
  const toggle = useCallback(
    (key: string, what: "lyrics" | "actions") =>
      setOpen((o) => ({ ...o, [key]: o[key] === what ? undefined : what })),
    [],
  );
  return (
    <ul className="st-tracks">
      {st.gens.map((g) =>
        g.a.media.length === 0 ? (
          <li key={g.a.id} className="st-track">
            <span
              className="st-mtile"
              style={{ ["--mix" as string]: `${tilePercent(g.a.id)}%` }}
              aria-hidden="true"
            >
              {g.a.status === "error" ? "!" : <Icon name="music" size={16} />}
            </span>
            <div className="st-track-main">
              {g.a.status === "error" ? (
                <GenError generation={g} busy={st.busy} onAgain={() => onAgain(g)} />
              ) : (
                <>
                  <span className="st-track-title">{trackTitle(g, null)}</span>
                  <GenTimer from={g.a.created_at} label={actionOf(g) ? "Работаю с треком…" : "Пишу трек…"} />
                </>
              )}
            </div>
          </li>
        ) : (
          g.a.media.map((item, idx) => (
            <TrackRow
              key={`${g.a.id}-${idx}`}
              g={g}
              idx={idx}
              item={item}
              st={st}
              actions={actions}
              unfolded={open[`${g.a.id}-${idx}`]}
              onToggle={toggle}
              onEdit={onEdit}
              style={style}
              setStyle={setStyle}
            />
          ))
        ),
      )}
    </ul>
  );
}

interface TrackRowProps {
  g: StudioGeneration;
  idx: number;
  item: MediaEntry;
  st: StudioModel;
  actions: ResultActions;
  unfolded: "lyrics" | "actions" | undefined;
  onToggle: (key: string, what: "lyrics" | "actions") => void;
  onEdit: (g: StudioGeneration) => void;
  style: string;
  setStyle: (style: string) => void;
}

const TrackRow = memo(function TrackRow({
  g,
  idx,
  item,
  st,
  actions,
  unfolded,
  onToggle,
  onEdit,
  style,
  setStyle,
}: TrackRowProps) {
  const key = `${g.a.id}-${idx}`;
  const title = trackTitle(g, item);
  const url = absoluteUrl(item.url);
  const isAction = actionOf(g) !== null;
  const offered = actions.list(g, item);
  const sheet = actions.sheet?.key === key ? actions.sheet : null;
  if (item.type === "video") {
    return (
      <li className="st-track st-track-clip">
        <div className="st-track-main">
          <video className="st-clip" src={url} controls preload="metadata" />
          <span className="st-track-title">Клип · {title}</span>
          <span className="st-panel-note">Видео для соцсетей</span>
          <div className="st-track-acts">
            <button
              type="button"
              className="st-act"
              onClick={() => void saveResult(url, mediaFileName(title, item.url, "video"))}
            >
              <Icon name="download" size={13} />
              Сохранить MP4
            </button>
          </div>
        </div>
      </li>
    );
  }
  const params = g.q.params ?? {};
  const meta = [
    isAction
      ? actionLabel(g)
      : (typeof params.style === "string" && params.style) ||
        (modelsById[g.a.model_id]?.name ?? g.a.model_id),
    typeof item.ref?.dur === "number" ? minutesText(item.ref.dur) : "",
    params.instrumental === true ? "без вокала" : "",
  ]
    .filter(Boolean)
    .join(" · ");
  const file = mediaFileName(title, item.url, "audio");
  const wav = item.url.includes(".wav");
  return (
    <li className="st-track audio">
      {item.cover ? (
        <img className="st-mtile" src={absoluteUrl(item.cover)} alt="" />
      ) : (
        <span className="st-mtile" style={{ ["--mix" as string]: `${tilePercent(key)}%` }} aria-hidden="true">
          <Icon name="music" size={16} />
        </span>
      )}
      <div className="st-track-main">
        <NearView height={76}>
          <AudioPlayer
            compact
            src={url}
            title={title}
            meta={meta}
            length={typeof item.ref?.dur === "number" ? item.ref.dur : undefined}
            actions={
              <>
                <button
                  type="button"
                  className="st-act"
                  title="Сохранить как…"
                  onClick={() => void saveResult(url, file)}
                >
                  <Icon name="download" size={13} />
                  {wav ? "WAV" : "MP3"}
                </button>
                <button
                  type="button"
                  className="st-act"
                  title="Открыть в проигрывателе"
                  aria-label="Открыть в проигрывателе"
                  onClick={() => openResult(url, file)}
                >
                  <Icon name="openNew" size={13} />
                </button>
                {item.lyrics && (
                  <button
                    type="button"
                    className="st-act"
                    aria-expanded={unfolded === "lyrics"}
                    onClick={() => onToggle(key, "lyrics")}
                  >
                    Текст
                  </button>
                )}
                {offered.length > 0 && (
                  <button
                    type="button"
                    className="st-act"
                    aria-expanded={unfolded === "actions"}
                    onClick={() => onToggle(key, "actions")}
                  >
                    Ещё
                  </button>
                )}
                {!isAction && (
                  <button type="button" className="st-act" onClick={() => onEdit(g)}>
                    Изменить
                  </button>
                )}
              </>
            }
          />
        </NearView>
        {unfolded === "lyrics" && item.lyrics && <pre className="st-lyrics">{item.lyrics}</pre>}
        {unfolded === "actions" && offered.length > 0 && (
          <div className="st-track-acts">
            <ActionButtons g={g} idx={idx} item={item} actions={actions} list={offered} disableInvalid />
          </div>
        )}
        {sheet && (
          <ActionSheet
            sheet={sheet}
            kind="music"
            actions={actions}
            style={style}
            setStyle={setStyle}
            busy={st.busy}
          />
        )}
      </div>
    </li>
  );
});
