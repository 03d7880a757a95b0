// The director's form: the idea, the length, the style, the voice and the cast of a new film.
import { memo } from "react";
import { BrandStylePanel } from "../video/BrandStylePanel";
import { DirectorCastPicker, type DirectorCharacter } from "./DirectorCastPicker";
import { NarratorVoicePicker } from "./NarratorVoicePicker";
import { Row } from "../video/ClipsView";
import {
  characterCount,
  FORMATS,
  MAX_CAST,
  modelForFormat,
  shownResolution,
  STYLE_SUGGESTIONS,
  withCast,
  type DirectorModel,
  type DirectorOptions,
} from "./director";
import { openHeroes } from "../heroes/heroes";
import { ToolCheckbox } from "../toolKit";
import { ToggleChip } from "../../core/ui/kit/Chip";
import { Segmented } from "../../core/ui/kit/Segmented";
import { SUBTITLE_POSITIONS, SUBTITLE_STYLES } from "../toolText";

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

export const DirectorForm = memo(function DirectorForm({
  o,
  set,
  models,
  locked,
  onCast,
  onCastBusy,
}: FormProps) {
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
            <ToggleChip key={s} on={o.style === s} onToggle={() => set({ style: s })}>
              {s}
            </ToggleChip>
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
