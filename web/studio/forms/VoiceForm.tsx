// The studio's form for spoken text: the text editor, the model's voices with their samples, the
// delivery settings the model offers, and the history of recordings.
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { NearView } from "./NearView";
import { AudioPlayer } from "../../chat";
import { modelsById, modelsOfKind, type CatalogModel } from "../../core/catalog";
import { showToast } from "../../core/events";
import { absoluteUrl } from "../../core/service/origins";
import { openUrlFile } from "../../core/service/transfers";
import type { MessageParams } from "../../core/types";
import { Icon } from "../../core/ui/icons";
import {
  DEFAULT_MAX_CHARS,
  badgeColor,
  mediaFileName,
  type StudioGeneration,
  type StudioSeed,
} from "../studioKit";
import { ruNumber } from "../toolText";
import { useStudioModel, type StudioModel } from "../useStudioModel";
import { voicePreviewPath, useVoiceSamples } from "../voices/voiceSamples";
import {
  CreateButton,
  GenError,
  GenTimer,
  ModelStrip,
  Slider,
  StudioHeader,
  StudioIntro,
  saveResult,
  useSubmitShortcut,
  accentStyle,
} from "../widgets";
import { Field } from "../../core/ui/kit/Field";

export const EMOTIONS: [string, string][] = [
  ["auto", "Авто"],
  ["happy", "Радость"],
  ["sad", "Грусть"],
  ["angry", "Злость"],
  ["surprised", "Удивление"],
  ["fearful", "Страх"],
  ["neutral", "Нейтрально"],
];

export const VOICE_IDEAS = [
  "Привет! Это Квелт - все нейросети в одном окне, и теперь я умею говорить.",
  "Жил-был кот, который больше всего на свете любил тёплые батареи…",
  "Внимание! Сегодня в магазине скидки до пятидесяти процентов на всю технику.",
];

/** The form's delivery settings; the last four stay unset until the user touches them. */
export interface VoiceOptions {
  voice: string;
  stability?: number;
  speed?: number;
  emotion?: string;
  styleNote?: string;
}

export const maxCharsOf = (m: CatalogModel | undefined): number => m?.media?.maxChars ?? DEFAULT_MAX_CHARS;

/** The option record sent: only what the model offers and the user has set. */
export function voiceMedia(m: CatalogModel | undefined, o: VoiceOptions): Record<string, unknown> {
  const spec = m?.media;
  const out: Record<string, unknown> = { voice: o.voice };
  if (spec?.stability && o.stability !== undefined) out.stability = o.stability;
  if (spec?.speed && o.speed !== undefined) out.speed = o.speed;
  if (spec?.emotion && o.emotion && o.emotion !== "auto") out.emotion = o.emotion;
  if (spec?.styleNote && o.styleNote?.trim()) out.styleNote = o.styleNote.trim();
  return out;
}

/** Why the text cannot be voiced, or null when it can. */
export function voiceRefusal(text: string, maxChars: number): string | null {
  if (text.length > maxChars) return `Слишком длинный текст: до ${ruNumber(maxChars)} символов`;
  if (!text.trim()) return "Напишите текст для озвучки";
  return null;
}

/** The voice a recording was made with, by the answer model's voices. */
export function voiceNameOf(g: StudioGeneration): string {
  const id = typeof g.q.params?.voice === "string" ? g.q.params.voice : "";
  const voices = modelsById[g.a.model_id]?.media?.voices ?? [];
  return voices.find((v) => v.id === id)?.name || id || "Голос";
}

function optionsOf(params: MessageParams | null): VoiceOptions {
  const p = params ?? {};
  return {
    voice: typeof p.voice === "string" ? p.voice : "",
    ...(typeof p.stability === "number" ? { stability: p.stability } : {}),
    ...(typeof p.speed === "number" ? { speed: p.speed } : {}),
    ...(typeof p.emotion === "string" ? { emotion: p.emotion } : {}),
    ...(typeof p.styleNote === "string" ? { styleNote: p.styleNote } : {}),
  };
}

const firstLetter = (name: string) => (Array.from(name.trim())[0] ?? "?").toUpperCase();

export interface VoiceFormProps {
  chatId: string | null;
  seed: StudioSeed | null;
  tabs?: ReactNode;
}

export function VoiceForm({ chatId, seed, tabs }: VoiceFormProps) {
  const st = useStudioModel("voice", { chatId, seed });
  const models = useMemo(() => modelsOfKind("voice"), []);
  const m = st.model;
  const spec = m?.media;
  const voices = spec?.voices ?? [];
  const maxChars = maxCharsOf(m);
  const [text, setText] = useState(seed?.prompt ?? "");
  const [opts, setOpts] = useState<VoiceOptions>(() => ({ voice: voices[0]?.id ?? "" }));
  const editor = useRef<HTMLTextAreaElement>(null);

  useEffect(() => editor.current?.focus(), []);

  // A voice the new model does not offer gives way to its first voice.
  useEffect(() => {
    const offered = modelsById[st.modelId]?.media?.voices ?? [];
    setOpts((o) => (offered.some((v) => v.id === o.voice) ? o : { ...o, voice: offered[0]?.id ?? "" }));
  }, [st.modelId]);

  const submit = () => {
    if (st.busy) return;
    const refusal = voiceRefusal(text, maxChars);
    if (refusal) {
      showToast(refusal);
      return;
    }
    void st.generate(text.trim(), [], voiceMedia(m, opts));
  };
  useSubmitShortcut(submit);

  const toEditor = (g: StudioGeneration) => {
    setText(g.q.content);
    setOpts(optionsOf(g.q.params));
    const recorded = modelsById[g.a.model_id];
    if (recorded && recorded.kind === "voice" && recorded.id !== st.modelId) st.setModelId(recorded.id);
    editor.current?.focus();
  };
  const again = (g: StudioGeneration) => {
    const model = modelsById[g.a.model_id] ? g.a.model_id : st.modelId;
    void st.generate(g.q.content, [], voiceMedia(modelsById[model], optionsOf(g.q.params)), model);
  };

  const over = text.length > maxChars;
  const recordings = st.gens;

  return (
    <div className="st-form st-voiceform" style={accentStyle("voice", m)}>
      <StudioHeader st={st} tabs={tabs} />
      <ModelStrip st={st} models={models} />
      <div className="st-voice-body">
        <section className="st-editor-col" aria-label="Текст">
          <textarea
            ref={editor}
            className="st-text"
            value={text}
            placeholder={spec?.skin?.placeholder || "Текст, который нужно озвучить"}
            aria-label="Текст для озвучки"
            onChange={(e) => setText(e.currentTarget.value)}
          />
          <div className="st-under">
            <div className="st-count-wrap">
              <span className={over ? "st-count over" : "st-count"}>
                {ruNumber(text.length)} / {ruNumber(maxChars)} символов
              </span>
              <span className="st-meter" aria-hidden="true">
                <span style={{ width: `${Math.min(100, (text.length / maxChars) * 100)}%` }} />
              </span>
            </div>
            <CreateButton st={st} disabled={st.busy || voiceRefusal(text, maxChars) !== null} onGo={submit} />
          </div>
          {recordings.length > 0 ? (
            <section className="st-history" aria-label="История">
              <h2>
                История <span className="st-count-badge">{recordings.length}</span>
              </h2>
              <ul>
                {recordings.map((g) => (
                  <Recording key={g.a.id} g={g} st={st} onEditor={toEditor} onAgain={again} />
                ))}
              </ul>
            </section>
          ) : (
            <StudioIntro st={st} title="Что озвучим?" ideas={VOICE_IDEAS} onIdea={setText} />
          )}
        </section>
        <VoicePanel model={m} opts={opts} setOpts={setOpts} />
      </div>
    </div>
  );
}

function Recording({
  g,
  st,
  onEditor,
  onAgain,
}: {
  g: StudioGeneration;
  st: StudioModel;
  onEditor: (g: StudioGeneration) => void;
  onAgain: (g: StudioGeneration) => void;
}) {
  const name = voiceNameOf(g);
  const voiceId = typeof g.q.params?.voice === "string" ? g.q.params.voice : name;
  const audio = g.a.media.find((x) => x.type === "audio");
  const model = modelsById[g.a.model_id];
  let body: ReactNode;
  if (g.a.status === "error") body = <GenError generation={g} busy={st.busy} onAgain={() => onAgain(g)} />;
  else if (!audio) body = <GenTimer from={g.a.created_at} label="Озвучиваю…" />;
  else {
    const url = absoluteUrl(audio.url);
    const file = mediaFileName(
      Array.from(g.q.content).slice(0, 40).join("") || "озвучка",
      audio.url,
      "audio",
    );
    const meta = [name, model?.name ?? g.a.model_id, `${ruNumber(g.q.content.length)} симв.`].join(" · ");
    body = (
      <NearView>
        <AudioPlayer
          compact
          src={url}
          meta={meta}
          actions={
            <>
              <button type="button" className="st-act" onClick={() => void saveResult(url, file)}>
                Сохранить как…
              </button>
              <button
                type="button"
                className="st-act"
                onClick={() => openUrlFile(url, file).catch(showToast)}
              >
                Открыть
              </button>
              <button type="button" className="st-act" onClick={() => onEditor(g)}>
                В редактор
              </button>
            </>
          }
        />
      </NearView>
    );
  }
  return (
    <li className="st-rec">
      <span className="st-vbadge" style={{ background: badgeColor(voiceId) }} aria-hidden="true">
        {firstLetter(name)}
      </span>
      <div className="st-rec-main">
        <p className="st-rec-text" title={g.q.content}>
          {g.q.content}
        </p>
        {body}
      </div>
    </li>
  );
}

function VoicePanel({
  model,
  opts,
  setOpts,
}: {
  model: CatalogModel | undefined;
  opts: VoiceOptions;
  setOpts: (change: (o: VoiceOptions) => VoiceOptions) => void;
}) {
  const spec = model?.media;
  const voices = spec?.voices ?? [];
  const samples = useVoiceSamples();
  const set = (patch: Partial<VoiceOptions>) => setOpts((o) => ({ ...o, ...patch }));
  const voiceChoice = useRadioGroup({
    label: "Голос",
    values: voices.map((v) => v.id),
    value: opts.voice,
    onChange: (voice) => set({ voice }),
  });
  return (
    <aside className="st-voice-panel" aria-label="Голос и подача">
      <h2>
        Голос <span className="st-panel-note">{voices.length} на выбор</span>
      </h2>
      <div className="st-voices" {...voiceChoice.group}>
        {voices.map((v, i) => {
          const key = `${model?.id}:${v.id}`;
          const playing = samples.playing === key;
          const chosen = opts.voice === v.id;
          return (
            <div key={v.id} className={chosen ? "st-voice on" : "st-voice"}>
              <button type="button" className="st-voice-pick" {...voiceChoice.item(i)}>
                <span
                  className={playing ? "st-vbadge playing" : "st-vbadge"}
                  style={{ background: badgeColor(v.id) }}
                  aria-hidden="true"
                >
                  {firstLetter(v.name)}
                </span>
                <span className="st-voice-text">
                  <span className="st-voice-name">{v.name}</span>
                  <span className="st-voice-note">{v.note}</span>
                </span>
                {chosen && <Icon name="check" size={15} className="st-voice-check" />}
              </button>
              {(spec?.preview || v.preview) && model && (
                <button
                  type="button"
                  className="st-voice-sample"
                  aria-label={(playing ? "Остановить пример голоса " : "Пример голоса ") + v.name}
                  onClick={() => void samples.toggle(key, voicePreviewPath(model.id, v.id))}
                >
                  {samples.loading === key ? (
                    <span className="st-spin" aria-hidden="true" />
                  ) : (
                    <Icon name={playing ? "stop" : "play"} size={11} />
                  )}
                  Пример
                </button>
              )}
            </div>
          );
        })}
      </div>
      {spec?.stability && (
        <Slider
          label="Стабильность"
          hints={["Больше эмоций", "Ровнее"]}
          min={0}
          max={1}
          step={0.05}
          value={opts.stability ?? 0.5}
          onChange={(v) => set({ stability: v })}
        />
      )}
      {spec?.speed && (
        <Slider
          label="Скорость"
          hints={["Медленнее", "Быстрее"]}
          min={0.5}
          max={2}
          step={0.05}
          value={opts.speed ?? 1}
          onChange={(v) => set({ speed: v })}
        />
      )}
      {spec?.emotion && (
        <Field label="Эмоция">
          <select value={opts.emotion ?? "auto"} onChange={(e) => set({ emotion: e.currentTarget.value })}>
            {EMOTIONS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </Field>
      )}
      {spec?.styleNote && (
        <Field
          label={
            <>
              Как читать <span className="st-panel-note">подача, темп, настроение</span>
            </>
          }
        >
          <input
            value={opts.styleNote ?? ""}
            placeholder="Шёпотом, загадочно / как спортивный комментатор"
            onChange={(e) => set({ styleNote: e.currentTarget.value })}
          />
        </Field>
      )}
    </aside>
  );
}
