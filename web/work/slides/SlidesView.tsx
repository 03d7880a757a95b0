// The slides view: the form of a presentation (topic, details, number of slides, style, theme and
// model), one request to the service, and the result card with the outline and saving the .pptx.
import { useRadioGroup } from "../../core/ui/kit/useRadioGroup";
import { useState } from "react";
import "../kit/work.css";
import { Icon } from "../../core/ui/icons";
import { ModelAvatar } from "../../core/ui/ModelAvatar";
import { modelsById } from "../../core/catalog";
import { refreshMe } from "../../core/state/state";
import { saveBytesAs } from "../../core/service/transfers";
import { showToast } from "../../core/events";
import { ViewHeader } from "../../core/ui/ViewHeader";
import type { HostedViewProps } from "../../core/ui/AppView";
import { userText } from "../kit/kit";
import { Segmented } from "../../core/ui/kit/Segmented";
import {
  canMake,
  deckBytes,
  deckFileName,
  deckSummary,
  makeSlides,
  MAX_COUNT,
  MIN_COUNT,
  presentModels,
  slideLine,
  STYLES,
  TEXT_LIMIT,
  THEMES,
  type Deck,
  type SlideStyle,
  type SlideTheme,
} from "./slides";
import { Field, FieldGroup } from "../../core/ui/kit/Field";

export function SlidesView(_props: HostedViewProps) {
  const [models] = useState(presentModels);
  const [topic, setTopic] = useState("");
  const [details, setDetails] = useState("");
  const [count, setCount] = useState(8);
  const [style, setStyle] = useState<SlideStyle>("business");
  const [theme, setTheme] = useState<SlideTheme>("light");
  const [model, setModel] = useState(models[0] ?? "");
  const themes = useRadioGroup({
    label: "Оформление",
    values: THEMES.map((t) => t.key),
    value: theme,
    onChange: setTheme,
  });
  const modelChoice = useRadioGroup({ label: "Модель", values: models, value: model, onChange: setModel });
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const [deck, setDeck] = useState<Deck | null>(null);

  const make = async () => {
    if (!canMake(topic, running)) return;
    setRunning(true);
    setError("");
    setDeck(null);
    try {
      setDeck(await makeSlides({ topic, details, count, style, theme, model }));
    } catch (e) {
      setError(userText(e));
    } finally {
      setRunning(false);
      void refreshMe().catch(() => {});
    }
  };

  return (
    <div className="view wt-view slides-view">
      <ViewHeader title="Слайды" sub="Презентация PowerPoint по теме - текст можно править" />
      <div className="wt-body">
        <section className="wt-card sl-form" aria-label="Презентация">
          <Field label="Тема">
            <textarea
              rows={3}
              maxLength={TEXT_LIMIT}
              placeholder="Например: запуск доставки кофе в офисы для инвесторов"
              value={topic}
              onChange={(e) => setTopic(e.target.value)}
            />
          </Field>
          <Field
            label={
              <>
                Что важно учесть <span className="muted small">необязательно</span>
              </>
            }
          >
            <textarea
              rows={3}
              maxLength={TEXT_LIMIT}
              placeholder="Цифры, факты о компании, для кого выступление, что должно быть на слайдах"
              value={details}
              onChange={(e) => setDetails(e.target.value)}
            />
          </Field>
          <Field label={<>Слайдов: {count}</>}>
            <input
              type="range"
              min={MIN_COUNT}
              max={MAX_COUNT}
              value={count}
              onChange={(e) => setCount(Number(e.target.value))}
            />
          </Field>
          <FieldGroup label="Стиль">
            <Segmented label="Стиль" options={STYLES} value={style} onChange={setStyle} />
          </FieldGroup>
          <FieldGroup label="Оформление">
            <div className="sl-choices" {...themes.group}>
              {THEMES.map((t, i) => (
                <button
                  key={t.key}
                  type="button"
                  className={t.key === theme ? "sl-choice on" : "sl-choice"}
                  {...themes.item(i)}
                >
                  <span className="sl-sample" style={{ background: t.bg, color: t.fg }} aria-hidden="true">
                    Аа
                    <span className="sl-bar" style={{ background: t.bar }} />
                  </span>
                  {t.label}
                </button>
              ))}
            </div>
          </FieldGroup>
          {models.length > 0 && (
            <FieldGroup label="Модель">
              <div className="sl-choices" {...modelChoice.group}>
                {models.map((id, i) => (
                  <button
                    key={id}
                    type="button"
                    className={id === model ? "sl-choice on" : "sl-choice"}
                    {...modelChoice.item(i)}
                  >
                    <ModelAvatar m={modelsById[id]} size={20} />
                    {modelsById[id]?.name ?? id}
                  </button>
                ))}
              </div>
            </FieldGroup>
          )}
          <div className="sl-go">
            <button
              type="button"
              className="primary"
              disabled={!canMake(topic, running)}
              onClick={() => void make()}
            >
              {running ? (
                <>
                  <span className="spinner" aria-hidden="true" /> Собираю слайды… около минуты
                </>
              ) : (
                <>
                  <Icon name="sparkle" /> Сделать презентацию
                </>
              )}
            </button>
            <span className="muted small">Файл откроется в PowerPoint, Keynote и Google Slides.</span>
          </div>
          {error && (
            <p className="err" role="alert">
              {error}
            </p>
          )}
        </section>
        {deck && <DeckCard deck={deck} />}
      </div>
    </div>
  );
}

function DeckCard({ deck }: { deck: Deck }) {
  const save = async () => {
    try {
      if (await saveBytesAs(deckBytes(deck), deckFileName(deck.title))) showToast("Презентация сохранена");
    } catch (e) {
      showToast(userText(e));
    }
  };
  return (
    <section className="wt-card sl-result" aria-label="Готовая презентация">
      <div className="sl-result-head">
        <div className="sl-result-title">
          <h2 className="wt-card-title">{deck.title}</h2>
          <span className="muted">{deckSummary(deck)}</span>
        </div>
        <button type="button" className="primary" onClick={() => void save()}>
          <Icon name="download" /> Сохранить .pptx
        </button>
      </div>
      <ol className="sl-outline">
        {deck.slides.map((s, i) => (
          <li key={i}>
            <span className="sl-num">{i + 1}</span>
            <span className="sl-slide">
              <strong>{s.title}</strong>
              <span className="wt-row-sub">{slideLine(s)}</span>
            </span>
          </li>
        ))}
      </ol>
    </section>
  );
}
