// The studio's form for short clips: a scene from a text, from a first (and last) frame or from
// reference pictures, with the model's options; the cards of the clips with the model's follow-up
// actions and "Снять продолжение", which makes a clip's last frame the next clip's first frame.
import { pageClock, type Clock } from "../../core/service/clock";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { modelsById, modelsOfKind, type CatalogModel } from "../../core/catalog";
import { showToast } from "../../core/events";
import { pickFiles, type LocalFile } from "../../core/files";
import { absoluteUrl } from "../../core/service/origins";
import { fetchBlobUrl, upload } from "../../core/service/transfers";
import type { Attachment } from "../../core/types";
import { Icon } from "../../core/ui/icons";
import { Field, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";
import { Switch } from "../../core/ui/kit/Switch";
import { useFileInput } from "../../core/ui/kit/useFileInput";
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
import { HeroPicker } from "../heroes/HeroPicker";
import type { Hero } from "../heroes/heroes";
import { useStudioModel, type StudioModel } from "../useStudioModel";
import {
  CAMERAS,
  PROMPT_MAX,
  VIDEO_IDEAS,
  addPictures,
  filmsByRefs,
  firstI2vModel,
  forVideoModel,
  fromVideoGeneration,
  isPicture,
  maxRefsOf,
  offeredDurations,
  picturesToSend,
  randomSeed,
  seedDigits,
  takesLastFrame,
  videoMedia,
  videoRefusal,
  withVideoHero,
  withVideoMode,
  type VideoMode,
  type VideoOptions,
  type VideoState,
} from "./videoKit";
import {
  AspectGlyph,
  openResult,
  saveResult,
  CreateButton,
  GenError,
  GenTimer,
  StudioIntro,
  uploadAll,
  useSubmitShortcut,
  MediaFormFrame,
} from "../widgets";

export interface VideoFormProps {
  chatId: string | null;
  seed: StudioSeed | null;
  tabs?: ReactNode;
}

export const LAST_FRAME_NAME = "последний-кадр.png";
export const FRAME_FAILED_TEXT = "Не удалось взять кадр из видео";
export const CONTINUE_TEXT = "Последний кадр стал первым - опишите, что происходит дальше";

/** How long the clip may take to load or seek before taking its frame gives up. */
export const FRAME_WAIT_MS = 15_000;

// One event of the clip, within the time limit: a clip that never loads or seeks fails instead of
// leaving "Снять продолжение" waiting for ever.
function once(el: HTMLMediaElement, name: string, clock: Clock): Promise<void> {
  return new Promise((resolve, reject) => {
    const end = (ok: boolean) => () => {
      el.removeEventListener(name, done);
      el.removeEventListener("error", fail);
      cancel();
      if (ok) resolve();
      else reject(new Error("the clip does not play"));
    };
    const done = end(true);
    const fail = end(false);
    const cancel = clock.after(FRAME_WAIT_MS, fail);
    el.addEventListener(name, done);
    el.addEventListener("error", fail);
  });
}

/** The clip's last frame (0.06 s before its end) at the clip's own size, as PNG bytes. */
export async function lastFrameOf(
  url: string,
  knownSeconds?: number,
  clock: Clock = pageClock,
): Promise<LocalFile> {
  const local = await fetchBlobUrl(url, "video/mp4");
  try {
    const v = document.createElement("video");
    v.muted = true;
    v.preload = "auto";
    v.playsInline = true;
    const meta = once(v, "loadedmetadata", clock);
    v.src = local;
    await meta;
    const length = Number.isFinite(v.duration) && v.duration > 0 ? v.duration : (knownSeconds ?? 0);
    const seeked = once(v, "seeked", clock);
    v.currentTime = Math.max(0, length - 0.06);
    await seeked;
    if (v.readyState < 2) await once(v, "loadeddata", clock);
    const canvas = document.createElement("canvas");
    canvas.width = v.videoWidth;
    canvas.height = v.videoHeight;
    const ctx = canvas.getContext("2d");
    if (!ctx || !canvas.width || !canvas.height) throw new Error("no frame");
    ctx.drawImage(v, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) throw new Error("no frame");
    v.removeAttribute("src");
    v.load();
    return { name: LAST_FRAME_NAME, type: "image/png", data: new Uint8Array(await blob.arrayBuffer()) };
  } finally {
    URL.revokeObjectURL(local);
  }
}

const pictures = (files: LocalFile[]) => files.filter((f) => isPicture(f));

export function VideoForm({ chatId, seed, tabs }: VideoFormProps) {
  const st = useStudioModel("video", { chatId, seed });
  const models = useMemo(() => modelsOfKind("video"), []);
  // A seeded picture needs a model that animates pictures: the first one takes over, once.
  const [swap] = useState(() => {
    const seeded = (seed?.atts ?? []).some(isPicture);
    return seeded && !st.model?.media?.i2v ? (firstI2vModel()?.id ?? null) : null;
  });
  const m = st.model;
  const [prompt, setPrompt] = useState(() =>
    Array.from(seed?.prompt ?? "")
      .slice(0, PROMPT_MAX)
      .join(""),
  );
  const [form, setForm] = useState<VideoState>(() => {
    const atts = (seed?.atts ?? []).filter(isPicture);
    const start = swap ? modelsById[swap] : m;
    return forVideoModel(start, { mode: atts.length > 0 ? "frames" : "text", atts, opts: { audio: true } });
  });
  const [improving, setImproving] = useState(false);
  const [taking, setTaking] = useState<string | null>(null);
  const [picked, setPicked] = useState<string[]>([]);
  const formRef = useRef(form);
  formRef.current = form;

  const actions = useResultActions(st);
  const { setSheet } = actions;
  const { setModelId } = st;

  useEffect(() => {
    if (swap) setModelId(swap);
  }, [swap, setModelId]);

  const shownModel = useRef(m?.id);
  useEffect(() => {
    if (shownModel.current === st.modelId) return;
    shownModel.current = st.modelId;
    setForm((f) => forVideoModel(modelsById[st.modelId], f));
    setSheet(null);
  }, [st.modelId, setSheet]);

  const setOpts = (patch: Partial<VideoOptions>) => setForm((f) => ({ ...f, opts: { ...f.opts, ...patch } }));

  const addFiles = useCallback(
    async (files: LocalFile[], slot: 0 | 1 = 0) => {
      const pics = pictures(files);
      if (pics.length === 0) return;
      const model = modelsById[st.modelId];
      if (!model?.media?.i2v) {
        showToast(
          `${model?.name ?? "Эта модель"} снимает только по тексту - выберите модель, которая оживляет фото`,
        );
        return;
      }
      const cur = formRef.current;
      const room = cur.mode === "refs" ? Math.max(0, maxRefsOf(model) - cur.atts.length) : 1;
      const done = await uploadAll(pics.slice(0, room));
      setForm((f) => addPictures(model, f, done, slot));
    },
    [st.modelId],
  );
  const drop = useFileInput((files) => void addFiles(files), { lazy: true, windowPaste: true });
  const pick = (slot: 0 | 1 = 0) => void pickFiles("any").then((files) => addFiles(files, slot));

  const refusal = videoRefusal(form, prompt);
  const submit = () => {
    if (st.busy) return;
    if (refusal) {
      showToast(refusal);
      return;
    }
    void st.generate(prompt.trim(), picturesToSend(m, form), videoMedia(m, form));
  };
  useSubmitShortcut(submit);

  const setMode = (mode: VideoMode) => {
    if (mode === form.mode) return;
    setForm((f) => withVideoMode(m, f, mode));
  };

  const edit = useCallback((g: StudioGeneration) => {
    const back = fromVideoGeneration(g, formRef.current.opts);
    setPrompt(Array.from(back.prompt).slice(0, PROMPT_MAX).join(""));
    setForm({ mode: back.mode, atts: back.atts, opts: back.opts });
  }, []);

  const again = useCallback((g: StudioGeneration) => generateAgain(st, g), [st]);

  const continueFrom = useCallback(
    async (g: StudioGeneration) => {
      const item = g.a.media[0];
      if (!item) return;
      setTaking(g.a.id);
      try {
        let frame: LocalFile;
        try {
          frame = await lastFrameOf(
            absoluteUrl(item.url),
            typeof item.ref?.dur === "number" ? item.ref.dur : undefined,
          );
        } catch {
          showToast(FRAME_FAILED_TEXT);
          return;
        }
        let att: Attachment;
        try {
          att = await upload(frame);
        } catch (e) {
          showToast(`${frame.name}: ${e instanceof Error ? e.message : String(e)}`);
          return;
        }
        const clipModel = modelsById[g.a.model_id];
        if (clipModel?.media?.i2v && clipModel.id !== st.modelId) st.setModelId(clipModel.id);
        setForm((f) => ({ ...f, mode: "frames", atts: [att] }));
        setPrompt("");
        showToast(CONTINUE_TEXT);
      } finally {
        setTaking(null);
      }
    },
    [st],
  );

  const pickHero = (hero: Hero) => {
    const next = withVideoHero(m, formRef.current, prompt, hero);
    if ("refusal" in next) {
      showToast(next.refusal);
      return;
    }
    setForm(next.state);
    setPrompt(Array.from(next.prompt).slice(0, PROMPT_MAX).join(""));
    setPicked((p) => (p.includes(hero.id) ? p : [...p, hero.id]));
  };

  const improve = async () => {
    setImproving(true);
    const answer = await st.assist("video", prompt);
    setImproving(false);
    if (answer !== null) setPrompt(Array.from(answer).slice(0, PROMPT_MAX).join(""));
  };

  return (
    <MediaFormFrame
      kind="video"
      st={st}
      m={m}
      models={models}
      tabs={tabs}
      drop={drop}
      sideLabel="Настройки ролика"
      resultsLabel="Ролики"
      side={
        <>
          <VideoPanel
            m={m}
            form={form}
            setForm={setForm}
            setMode={setMode}
            setOpts={setOpts}
            prompt={prompt}
            setPrompt={setPrompt}
            pick={pick}
            improving={improving}
            onImprove={() => void improve()}
            heroes={
              m?.media?.i2v ? <HeroPicker onPick={pickHero} picked={picked} disabled={st.busy} /> : null
            }
          />
          <CreateButton st={st} disabled={st.busy || refusal !== null} onGo={submit} />
        </>
      }
      results={
        <>
          {st.gens.length > 0 ? (
            <ul className="st-cards">
              {st.gens.map((g) => (
                <VideoCard
                  key={g.a.id}
                  g={g}
                  st={st}
                  actions={actions}
                  taking={taking}
                  onEdit={edit}
                  onAgain={again}
                  onContinue={(x) => void continueFrom(x)}
                />
              ))}
            </ul>
          ) : (
            <StudioIntro st={st} title="Какое видео снимем?" ideas={VIDEO_IDEAS} onIdea={setPrompt} />
          )}
        </>
      }
    />
  );
}

interface VideoPanelProps {
  m: CatalogModel | undefined;
  form: VideoState;
  setForm: (change: (f: VideoState) => VideoState) => void;
  setMode: (mode: VideoMode) => void;
  setOpts: (patch: Partial<VideoOptions>) => void;
  prompt: string;
  setPrompt: (text: string) => void;
  pick: (slot?: 0 | 1) => void;
  improving: boolean;
  onImprove: () => void;
  /** The character picker, for models that animate pictures. */
  heroes: ReactNode;
}

function Choice<T extends string | number>({
  label,
  note,
  items,
  value,
  onPick,
}: {
  label: string;
  note?: ReactNode;
  items: readonly (readonly [T, ReactNode])[];
  value: T | undefined;
  onPick: (v: T) => void;
}) {
  return (
    <FieldGroup
      label={
        <>
          {label} {note && <span className="st-panel-note">{note}</span>}
        </>
      }
    >
      <Segmented className="st-chipset" label={label} options={items} value={value} onChange={onPick} />
    </FieldGroup>
  );
}

function Slot({
  att,
  label,
  note,
  disabled,
  onPick,
  onRemove,
}: {
  att?: Attachment;
  label: string;
  note: string;
  disabled?: boolean;
  onPick: () => void;
  onRemove: () => void;
}) {
  if (att) {
    return (
      <div className="st-slot filled">
        <img src={absoluteUrl(att.url)} alt={att.name} />
        <span className="st-slot-label">{label}</span>
        <button type="button" className="st-slot-x" aria-label={"Убрать: " + label} onClick={onRemove}>
          <Icon name="close" size={12} />
        </button>
      </div>
    );
  }
  return (
    <button type="button" className="st-slot" disabled={disabled} onClick={onPick}>
      <Icon name="image" size={18} />
      <strong>{label}</strong>
      <span>{note}</span>
    </button>
  );
}

function VideoPanel({
  m,
  form,
  setForm,
  setMode,
  setOpts,
  prompt,
  setPrompt,
  pick,
  improving,
  onImprove,
  heroes,
}: VideoPanelProps) {
  const spec = m?.media;
  const o = form.opts;
  const last = takesLastFrame(m);
  const refs = filmsByRefs(m);
  const maxRefs = maxRefsOf(m);
  const firstSet = form.mode === "frames" && form.atts.length > 0;
  const modes = spec?.modes ?? [];
  const aspects = spec?.aspects ?? [];
  const resolutions = spec?.resolutions ?? [];
  const durations = offeredDurations(m, form.mode);
  const sound = !!(spec?.audio || spec?.audioToggle);
  const extra = !!(spec?.seed || spec?.negative);
  const extraCount = (o.seed ? 1 : 0) + ((o.negative ?? "").trim() ? 1 : 0);
  const removeAt = (i: number) =>
    setForm((f) => ({ ...f, atts: i === 0 && f.mode === "frames" ? [] : f.atts.filter((_, j) => j !== i) }));
  return (
    <>
      {spec?.i2v ? (
        <Segmented<VideoMode>
          className="st-chipset st-modes"
          label="Режим ввода"
          value={form.mode}
          onChange={setMode}
          options={[
            ["text", "Текст"],
            ["frames", last ? "Кадры" : "Фото в видео"],
            ...(refs ? [["refs", "Референсы"] as const] : []),
          ]}
        />
      ) : (
        <p className="st-note">
          {m?.name} снимает по тексту. Оживить фото умеют другие модели в полосе сверху.
        </p>
      )}

      {form.mode === "frames" && (
        <div className="st-slots">
          <Slot
            att={form.atts[0]}
            label="Первый кадр"
            note="Видео начнётся с него"
            onPick={() => pick(0)}
            onRemove={() => removeAt(0)}
          />
          {last && (
            <>
              <Icon name="chevronRight" size={16} className="st-slot-arrow" />
              <Slot
                att={form.atts[1]}
                label="Последний кадр"
                note="Необязательно - модель приведёт сцену к нему"
                disabled={form.atts.length === 0}
                onPick={() => pick(1)}
                onRemove={() => removeAt(1)}
              />
            </>
          )}
        </div>
      )}

      {form.mode === "refs" && (
        <FieldGroup
          label={
            <>
              Референсы{" "}
              <span className="st-panel-note">
                {form.atts.length} из {maxRefs}
              </span>
            </>
          }
        >
          <div className="st-vrefs">
            {form.atts.map((a, i) => (
              <div key={a.url + i} className="st-vref">
                <img src={absoluteUrl(a.url)} alt={a.name} />
                <span className="st-vref-n">{i + 1}</span>
                <button
                  type="button"
                  className="st-slot-x"
                  aria-label={"Убрать: " + a.name}
                  onClick={() => removeAt(i)}
                >
                  <Icon name="close" size={12} />
                </button>
              </div>
            ))}
            {form.atts.length < maxRefs && (
              <button
                type="button"
                className="st-vref add"
                aria-label="Добавить референс"
                title="Добавить референс"
                onClick={() => pick(0)}
              >
                <Icon name="plus" size={18} />
              </button>
            )}
          </div>
          <p className="st-note">
            Персонаж, предмет, место или стиль - модель соберёт из них сцену.{" "}
            {spec?.refsNote ? <>Важно: {spec.refsNote}.</> : "Опишите в промпте, кто и что из них в кадре."}
          </p>
        </FieldGroup>
      )}

      <Field
        label={
          <>
            {firstSet ? "Что происходит" : "Сценарий"}
            <span className="st-panel-note st-counter">
              {prompt.length}/{PROMPT_MAX}
            </span>
          </>
        }
      >
        <textarea
          className="st-input"
          rows={6}
          maxLength={PROMPT_MAX}
          value={prompt}
          placeholder={
            form.mode === "frames"
              ? "Как оживить кадр: движение, эмоции, звук, реплики"
              : spec?.skin?.placeholder || "Опишите сцену"
          }
          onChange={(e) => setPrompt(e.currentTarget.value)}
        />
      </Field>
      <div className="st-row">
        {heroes}
        <button type="button" className="st-helper" disabled={improving} onClick={onImprove}>
          <Icon name="sparkle" size={13} />
          {improving ? "Улучшаю…" : "Улучшить промпт"}
        </button>
      </div>

      {modes.length > 1 && (
        <Choice
          label="Режим"
          note={modes.find((x) => x[0] === o.mode)?.[2]}
          items={modes.map((x) => [x[0], x[1]] as const)}
          value={o.mode}
          onPick={(v) => setOpts({ mode: v })}
        />
      )}
      <Choice
        label="Камера"
        items={CAMERAS}
        value={o.camera ?? ""}
        onPick={(v) => setOpts({ camera: v || undefined })}
      />
      {aspects.length > 1 && !firstSet && (
        <Choice
          label="Формат"
          items={aspects.map(
            (a) =>
              [
                a,
                <>
                  <AspectGlyph aspect={a} /> {a}
                </>,
              ] as const,
          )}
          value={o.aspect}
          onPick={(v) => setOpts({ aspect: v })}
        />
      )}
      {durations.length > 0 && (
        <Choice
          label="Длительность"
          items={durations.map((d) => [d, `${d} с`] as const)}
          value={o.duration}
          onPick={(v) => setOpts({ duration: v })}
        />
      )}
      {resolutions.length > 1 && (
        <Choice
          label="Качество"
          items={resolutions.map((r) => [r, r] as const)}
          value={o.resolution}
          onPick={(v) => setOpts({ resolution: v })}
        />
      )}
      <div className="st-row">
        {resolutions.length === 0 && spec?.resolution && <span className="st-vtag">{spec.resolution}</span>}
        {sound ? (
          <Switch
            className="switch switch-sm"
            checked={o.audio !== false}
            onChange={(on) => setOpts({ audio: on })}
          >
            Звук и речь
          </Switch>
        ) : (
          spec?.resolution !== "со звуком" && <span className="st-vtag">без звука</span>
        )}
      </div>
      {extra && (
        <details className="st-fine">
          <summary>Ещё настройки {extraCount > 0 && <span className="st-badge">{extraCount}</span>}</summary>
          <div className="st-fine-body">
            {spec?.seed && (
              <FieldGroup
                label={
                  <>
                    Сид <span className="st-panel-note">одинаковый сид и промпт - похожий результат</span>
                  </>
                }
              >
                <div className="st-row">
                  <input
                    className="st-input"
                    inputMode="numeric"
                    aria-label="Сид"
                    placeholder="случайный"
                    value={o.seed ?? ""}
                    onChange={(e) => setOpts({ seed: seedDigits(e.currentTarget.value) || undefined })}
                  />
                  <button type="button" className="st-helper" onClick={() => setOpts({ seed: randomSeed() })}>
                    Случайный
                  </button>
                </div>
              </FieldGroup>
            )}
            {spec?.negative && (
              <Field label="Чего не должно быть в кадре">
                <input
                  className="st-input"
                  value={o.negative ?? ""}
                  placeholder="размытие, искажения, текст"
                  onChange={(e) => setOpts({ negative: e.currentTarget.value })}
                />
              </Field>
            )}
          </div>
        </details>
      )}
    </>
  );
}

const ratioOf = (aspect: unknown): string => {
  const m = typeof aspect === "string" ? /^(\d+(?:\.\d+)?):(\d+(?:\.\d+)?)$/.exec(aspect) : null;
  return m ? `${m[1]} / ${m[2]}` : "16 / 9";
};

function VideoCard({
  g,
  st,
  actions,
  taking,
  onEdit,
  onAgain,
  onContinue,
}: {
  g: StudioGeneration;
  st: StudioModel;
  actions: ResultActions;
  taking: string | null;
  onEdit: (g: StudioGeneration) => void;
  onAgain: (g: StudioGeneration) => void;
  onContinue: (g: StudioGeneration) => void;
}) {
  const item = g.a.media[0];
  const p = g.q.params ?? {};
  const model = modelsById[g.a.model_id];
  const isAction = actionOf(g) !== null;
  const label = actionLabel(g);
  const text = label ? (g.q.content ? `${label}: ${g.q.content}` : label) : g.q.content;
  const url = item ? absoluteUrl(item.url) : "";
  const file = item ? mediaFileName(g.q.content || "видео", item.url, "video") : "";
  const offered = item ? actions.list(g, item) : [];
  const canContinue = item?.type === "video" && !!model?.media?.i2v;
  const sheet = actions.sheet && actions.sheet.key.startsWith(g.a.id + "-") ? actions.sheet : null;
  const atts = g.q.attachments ?? [];
  const tags = [
    model?.name ?? g.a.model_id,
    !isAction && typeof p.duration === "number" ? `${p.duration} с` : "",
    typeof p.resolution === "string" ? p.resolution : "",
    typeof p.aspect === "string" ? p.aspect : "",
    atts.length > 0
      ? p.frames === "refs"
        ? `референсы: ${atts.length}`
        : p.frames === "firstlast"
          ? "первый и последний кадр"
          : "из фото"
      : "",
  ].filter(Boolean);
  return (
    <li className="st-card">
      <div className="st-player" style={{ aspectRatio: ratioOf(p.aspect) }}>
        {item ? (
          item.type === "video" ? (
            <video src={url} controls loop playsInline preload="metadata" />
          ) : (
            <img src={url} alt="" />
          )
        ) : g.a.status === "error" ? (
          <GenError generation={g} busy={st.busy} onAgain={() => onAgain(g)} />
        ) : (
          <GenTimer
            big
            from={g.a.created_at}
            label={
              isAction
                ? "Работаю с роликом… обычно 1-3 минуты"
                : "Снимаю видео… обычно 1-3 минуты. Можно уйти - результат сохранится"
            }
          />
        )}
      </div>
      <div className="st-card-body">
        {text && <p className="st-card-text">{text}</p>}
        <ul className="st-card-tags">
          {tags.map((t) => (
            <li key={t}>{t}</li>
          ))}
        </ul>
        <div className="st-track-acts">
          {item && (
            <>
              <button type="button" className="st-act" onClick={() => void saveResult(url, file)}>
                <Icon name="download" size={13} />
                Сохранить как…
              </button>
              <button type="button" className="st-act" onClick={() => openResult(url, file)}>
                <Icon name="openNew" size={13} />
                Открыть
              </button>
            </>
          )}
          {!isAction && (
            <button type="button" className="st-act" onClick={() => onEdit(g)}>
              <Icon name="edit" size={13} />
              Изменить
            </button>
          )}
          <button type="button" className="st-act" disabled={st.busy} onClick={() => onAgain(g)}>
            <Icon name="refresh" size={13} />
            Ещё раз
          </button>
        </div>
        {item && (offered.length > 0 || canContinue) && (
          <div className="st-track-acts st-card-actions">
            {canContinue && (
              <button
                type="button"
                className="st-act st-action"
                title="Последний кадр ролика станет первым кадром следующего - так собирают длинные сцены"
                disabled={taking !== null}
                onClick={() => onContinue(g)}
              >
                <Icon name="play" size={13} />
                {taking === g.a.id ? "Беру кадр…" : "Снять продолжение"}
              </button>
            )}
            <ActionButtons g={g} idx={0} item={item} actions={actions} list={offered} />
          </div>
        )}
        {sheet && <ActionSheet sheet={sheet} kind="video" actions={actions} busy={st.busy} />}
      </div>
    </li>
  );
}
