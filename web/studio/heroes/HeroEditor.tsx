// The character editor: a modal dialog for a new or a saved character, from photos (or a short
// video) or from a description, with its drawn sheet, look, clothing and voice.
import { useEffect, useState } from "react";
import { absoluteUrl } from "../../core/service/origins";
import { Dialog } from "../../core/ui/kit/Dialog";
import { Segmented } from "../../core/ui/kit/Segmented";
import { uploadStream } from "../../core/service/transfers";
import { Icon } from "../../core/ui/icons";
import {
  HERO_UPLOAD_TYPES,
  savedRefs,
  voiceOfValue,
  voiceValue,
  type Hero,
  type HeroSeed,
  type HeroesReply,
} from "./heroes";
import { drawHeroSheet, saveHero } from "../service";
import { pickOneFile } from "../toolKit";
import { SampleButton, stopSample, voicePreviewPath } from "../voices/voiceSamples";
import { IconButton } from "../../core/ui/kit/IconButton";
import { ErrorLine, Field, FieldGroup } from "../../core/ui/kit/Field";

export interface HeroEditorProps {
  reply: HeroesReply;
  hero: Hero | null;
  seed?: HeroSeed | null;
  onClose: () => void;
  onSaved: (hero: Hero, isNew: boolean) => void;
  onRemove?: (hero: Hero) => void;
}

type Busy = null | "upload" | "sheet" | "save";

/** The sample address of a voice value: an own voice's preview or sample, else the catalogue's. */
export function voiceSample(reply: HeroesReply, value: string): string | null {
  const voice = voiceOfValue(value);
  if (!voice) return null;
  if ("my" in voice) {
    const mine = reply.myVoices.find((v) => v.id === voice.my);
    return mine?.preview || mine?.sample || null;
  }
  return voicePreviewPath(voice.model, voice.voice);
}

export function HeroEditor({ reply, hero, seed, onClose, onSaved, onRemove }: HeroEditorProps) {
  const isNew = hero === null;
  const [kind, setKind] = useState<Hero["kind"]>(hero?.kind ?? (seed?.desc ? "drawn" : "person"));
  const [name, setName] = useState(hero?.name ?? seed?.name ?? "");
  const [photos, setPhotos] = useState<string[]>(() => (hero?.refs ?? []).filter((r) => r !== hero?.sheet));
  const [desc, setDesc] = useState(hero?.kind === "drawn" ? hero.look : (seed?.desc ?? ""));
  const [style, setStyle] = useState(
    reply.styles.includes("3D-мультфильм") ? "3D-мультфильм" : (reply.styles[0] ?? ""),
  );
  const [note, setNote] = useState(hero?.note ?? "");
  const [sheet, setSheet] = useState<string | null>(hero?.sheet ?? null);
  const [look, setLook] = useState(hero?.look ?? "");
  const [voice, setVoice] = useState(voiceValue(hero?.voice));
  const [busy, setBusy] = useState<Busy>(null);
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState<unknown>(null);

  const locked = busy !== null;

  useEffect(() => () => stopSample(), []);

  const run = async (what: Exclude<Busy, null>, work: () => Promise<void>) => {
    setBusy(what);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(null);
    }
  };

  const add = () =>
    run("upload", async () => {
      const file = await pickOneFile("Фото или видео героя", {
        name: "Фото или видео",
        extensions: HERO_UPLOAD_TYPES,
      });
      if (!file) return;
      setPercent(0);
      const r = await uploadStream(
        "/api/heroes/upload?name=" + encodeURIComponent(file.name),
        { path: file.path, file: file.file, type: "application/octet-stream" },
        "hero-" + Date.now(),
        (sent, total) => total > 0 && setPercent(Math.round((sent / total) * 100)),
      );
      const refs = r.data?.refs;
      if (r.status !== 200 || !Array.isArray(refs)) {
        throw new Error(typeof r.data?.error === "string" ? r.data.error : "Не удалось загрузить файл");
      }
      setPhotos((p) => [...p, ...refs.filter((x): x is string => typeof x === "string")].slice(0, 3));
    });

  const draw = () =>
    run("sheet", async () => {
      const body = kind === "person" ? { refs: photos, note } : { desc, style, note };
      const r = await drawHeroSheet(body);
      setSheet(r.url);
      if (r.look) setLook(r.look);
    });

  const save = () =>
    run("save", async () => {
      const body: Record<string, unknown> = {
        name: name.trim(),
        refs: savedRefs(sheet, kind === "person" ? photos : []),
        sheet,
        note,
        look,
        voice: voiceOfValue(voice),
        kind,
      };
      if (hero) body.id = hero.id;
      onSaved(await saveHero(body, !hero), isNew);
    });

  const canDraw = !locked && (kind === "person" ? photos.length > 0 : desc.trim().length >= 8);
  const canSave = !locked && name.trim() !== "" && ((kind === "person" && photos.length > 0) || !!sheet);
  const sample = voiceSample(reply, voice);

  return (
    <Dialog
      label={hero ? "Герой " + hero.name : "Новый герой"}
      className="hero-editor"
      backdrop="hero-overlay"
      // While a picture or the hero is being made, the editor stays open.
      onClose={() => !locked && onClose()}
    >
      <header className="hero-editor-head">
        <h2>{hero ? hero.name : "Новый герой"}</h2>
        <IconButton look="st-icon-btn" label="Закрыть" icon="close" disabled={locked} onClick={onClose} />
      </header>
      <div className="hero-editor-body">
        {isNew && (
          <Segmented
            label="Какой герой"
            className="st-seg"
            disabled={locked}
            options={[
              ["person", "По фото"],
              ["drawn", "Придумать"],
            ]}
            value={kind}
            onChange={(k) => {
              if (k === kind) return;
              setKind(k);
              setSheet(null);
            }}
          />
        )}
        <Field
          label="Имя"
          hint={<>По имени героя зовут в «Режиссёре»: «@{name.trim() || "Имя"} заходит в кофейню»</>}
        >
          <input
            value={name}
            maxLength={40}
            placeholder={kind === "drawn" ? "Например, Кот Барсик" : "Например, Аня"}
            onChange={(e) => setName(e.currentTarget.value)}
          />
        </Field>
        {kind === "person" ? (
          <FieldGroup
            label="Фото или короткое видео"
            hint="1-3 фото, лицо хорошо видно. Можно видео на несколько секунд - возьмём из него лучшие кадры."
          >
            <div className="hero-photos">
              {photos.map((p, i) => (
                <div key={p + i} className="hero-photo">
                  <img src={absoluteUrl(p)} alt={`Фото ${i + 1}`} />
                  <button
                    type="button"
                    className="st-ref-x"
                    aria-label="Убрать"
                    title="Убрать"
                    disabled={locked}
                    onClick={() => {
                      setPhotos((list) => list.filter((_, j) => j !== i));
                      setSheet(null);
                    }}
                  >
                    <Icon name="close" size={12} />
                  </button>
                </div>
              ))}
              {photos.length < 3 && (
                <button type="button" className="hero-add" disabled={locked} onClick={() => void add()}>
                  <Icon name="plus" size={18} />
                  {busy === "upload" ? `Загружаю… ${percent}%` : "Добавить"}
                </button>
              )}
            </div>
          </FieldGroup>
        ) : (
          <>
            <Field label="Каким он должен быть">
              <textarea
                rows={3}
                maxLength={600}
                value={desc}
                placeholder="Рыжий кот-детектив в коричневом плаще и шляпе, зелёные глаза, хитрая улыбка"
                onChange={(e) => setDesc(e.currentTarget.value)}
              />
            </Field>
            <FieldGroup label="Стиль">
              <Segmented
                label="Стиль"
                className="st-seg hero-styles"
                disabled={locked}
                options={reply.styles.map((x) => [x, x] as const)}
                value={style}
                onChange={setStyle}
              />
            </FieldGroup>
          </>
        )}
        <Field
          label={
            <>
              Образ и одежда <span className="st-panel-note">необязательно</span>
            </>
          }
        >
          <input
            value={note}
            maxLength={300}
            placeholder="Всегда в синей джинсовой куртке и белых кроссовках"
            onChange={(e) => setNote(e.currentTarget.value)}
          />
        </Field>
        <div className="hero-sheet">
          {busy === "sheet" ? (
            <p className="hero-sheet-ph" role="status">
              <span className="st-spin" aria-hidden="true" />
              Рисую героя со всех сторон… обычно 20-40 секунд
            </p>
          ) : sheet ? (
            <img src={absoluteUrl(sheet)} alt="Лист ракурсов героя" />
          ) : (
            <p className="hero-sheet-ph">
              Нейросеть нарисует героя спереди, в профиль, в три четверти и крупно - так он будет одинаковым в
              каждой сцене
            </p>
          )}
          <div className="hero-sheet-acts">
            <button type="button" className="st-chip" disabled={!canDraw} onClick={() => void draw()}>
              <Icon name="sparkle" size={14} />
              {busy === "sheet" ? "Рисую…" : sheet ? "Перерисовать" : "Нарисовать героя"}
            </button>
            {kind === "person" && !sheet && (
              <small className="hero-hint">Можно и без этого - сохраните только фото</small>
            )}
          </div>
        </div>
        {sheet && (
          <Field
            label={
              <>
                Как выглядит <span className="st-panel-note">подсказка для нейросетей</span>
              </>
            }
          >
            <textarea
              rows={2}
              maxLength={400}
              value={look}
              onChange={(e) => setLook(e.currentTarget.value)}
            />
          </Field>
        )}
        <FieldGroup
          label="Голос героя"
          hint="В «Режиссёре» реплики героя прозвучат этим голосом. Свой голос можно записать в «Режиссёре» - «Мой голос»."
        >
          <div className="hero-voice">
            <select
              aria-label="Голос героя"
              value={voice}
              onChange={(e) => {
                stopSample();
                setVoice(e.currentTarget.value);
              }}
            >
              <option value="">Без своего голоса - как у диктора</option>
              {reply.myVoices.length > 0 && (
                <optgroup label="Мои голоса">
                  {reply.myVoices.map((v) => (
                    <option key={v.id} value={"my:" + v.id}>
                      {v.name}
                    </option>
                  ))}
                </optgroup>
              )}
              {reply.voiceModels.map((m) => (
                <optgroup key={m.id} label={m.name}>
                  {m.voices.map((v) => (
                    <option key={v.id} value={m.id + "|" + v.id}>
                      {v.note ? `${v.name} - ${v.note}` : v.name}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
            {sample && <SampleButton k={"hero:" + voice} path={sample} />}
          </div>
        </FieldGroup>
        <p className="hero-consent">Загружайте только свои фото или фото людей, которые разрешили это</p>
        <ErrorLine error={error} />
      </div>
      <footer className="hero-editor-foot">
        {hero && onRemove && (
          <button type="button" className="st-act danger" disabled={locked} onClick={() => onRemove(hero)}>
            Удалить
          </button>
        )}
        <span className="st-options-gap" />
        <button type="button" className="st-act" disabled={locked} onClick={onClose}>
          Отмена
        </button>
        <button type="button" className="primary" disabled={!canSave} onClick={() => void save()}>
          {busy === "save" ? "Сохраняю…" : isNew ? "Сохранить героя" : "Сохранить"}
        </button>
      </footer>
    </Dialog>
  );
}
