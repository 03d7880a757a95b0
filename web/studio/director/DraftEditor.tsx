// The director's draft: the script's scenes, each edited in place, before the film is shot.
import { memo, useCallback, useMemo, useState } from "react";
import { Icon } from "../../core/ui/icons";
import {
  CAMERA_MOVES,
  lengthChoices,
  lengthLabel,
  MAX_SCENES,
  newScene,
  scriptSummary,
  toggleWho,
  withSpeaker,
  type DirectorJob,
  type DirectorOptions,
  type DirectorScene,
  type DirectorScript,
} from "./director";
import { JobError } from "../video/videoJobWidgets";
import { ToggleChip } from "../../core/ui/kit/Chip";
import { Field, FieldGroup } from "../../core/ui/kit/Field";
import type { Err, Busy } from "./requests";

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
          <ToggleChip
            key={k}
            className="dr-who"
            on={s.who.includes(k)}
            title={`${name} в кадре`}
            onToggle={() => onChange(i, toggleWho(s, k))}
          >
            {name}
          </ToggleChip>
        ))}
        {cast.length === 0 && single && (
          <ToggleChip
            className="dr-who"
            on={s.hero}
            title="Главный герой в кадре"
            onToggle={(hero) => put({ hero })}
          >
            {s.hero ? "С героем" : "Без героя"}
          </ToggleChip>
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
      <Field label="Кадр для видеомодели">
        <textarea
          rows={2}
          maxLength={1500}
          value={s.visual}
          onChange={(e) => put({ visual: e.currentTarget.value })}
        />
      </Field>
      <Field label="Надпись на экране">
        <input
          type="text"
          maxLength={60}
          value={s.text}
          placeholder="без надписи"
          onChange={(e) => put({ text: e.currentTarget.value })}
        />
      </Field>
      {voiceover && (
        <FieldGroup
          label={
            cast.length > 0 ? (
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
              "Голос диктора"
            )
          }
        >
          <input
            type="text"
            maxLength={400}
            aria-label={`Реплика сцены ${n}`}
            value={s.voice}
            placeholder="без голоса"
            onChange={(e) => put({ voice: e.currentTarget.value })}
          />
        </FieldGroup>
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

export function DraftEditor({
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
      <Field label="Название">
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
        <Field
          label="Музыка"
          hint="Описание для Suno, лучше по-английски: жанр, настроение, темп. Без вокала."
        >
          <textarea
            rows={2}
            maxLength={300}
            value={script.music}
            onChange={(e) => {
              const music = e.currentTarget.value;
              setScript((sc) => ({ ...sc, music }));
            }}
          />
        </Field>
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
