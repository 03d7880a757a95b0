// The search and analytics panel of a site: folded to one line, unfolded the title and description
// for search engines with their counters, the link preview picture (fetched only while unfolded),
// the analytics counter's number and hiding the site from search engines.
import { useEffect, useState } from "react";
import { showToast } from "../../core/events";
import { Icon } from "../../core/ui/icons";
import { useServicePicture } from "../pictures";
import {
  clipTo,
  counterDigits,
  lengthCounter,
  METRIKA_SITE,
  SEO_DESCRIPTION_MAX,
  SEO_TITLE_MAX,
} from "./seo";
import { saveSettings, useSiteSettings } from "../panels/siteSettings";
import { Field, FieldGroup } from "../../core/ui/kit/Field";

export interface SeoPanelProps {
  chatId: string;
  title: string;
  /** The builder's version counter: the settings load again when it moves. */
  version: number;
}

export const SEO_SAVED = "Сохранено. В интернет попадёт после «Обновить сайт»";

export function SeoPanel({ chatId, title, version }: SeoPanelProps) {
  const settings = useSiteSettings(chatId, version);
  const [open, setOpen] = useState(false);
  const [seoTitle, setSeoTitle] = useState("");
  const [description, setDescription] = useState("");
  const [metrika, setMetrika] = useState("");
  const [noindex, setNoindex] = useState(false);
  const [saving, setSaving] = useState(false);
  const [ogVersion, setOgVersion] = useState(0);
  const og = useServicePicture(
    open ? `/api/sites/og?chatId=${encodeURIComponent(chatId)}&v=${ogVersion}` : null,
  );

  useEffect(() => {
    if (!settings) return;
    setSeoTitle(settings.seo.title);
    setDescription(settings.seo.description);
    setNoindex(settings.seo.noindex);
    setMetrika(settings.metrika);
  }, [settings]);

  const save = async () => {
    setSaving(true);
    try {
      await saveSettings(chatId, { seo: { title: seoTitle, description, noindex }, metrika });
      setOgVersion((v) => v + 1);
      showToast(SEO_SAVED);
    } catch (e) {
      showToast(e);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="si-panel" aria-label="Поиск и аналитика">
      <div className="si-head">
        <h3>Поиск и аналитика</h3>
        <button type="button" className="sp-sm" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          {open ? "Свернуть" : "Настроить"}
        </button>
      </div>
      {!open ? (
        <p className="sp-muted">
          Заголовок и описание для Яндекса, картинка для превью ссылки в мессенджерах, Яндекс Метрика. Карта
          сайта и robots.txt делаются сами.
        </p>
      ) : (
        <div className="si-seo">
          <Field
            className="sp-field"
            label={
              <span className="si-label">
                Заголовок в поиске
                <span className="si-count">{lengthCounter(seoTitle, SEO_TITLE_MAX)}</span>
              </span>
            }
          >
            <input
              value={seoTitle}
              placeholder={title}
              onChange={(e) => setSeoTitle(clipTo(e.target.value, SEO_TITLE_MAX))}
            />
          </Field>
          <Field
            className="sp-field"
            label={
              <span className="si-label">
                Описание
                <span className="si-count">{lengthCounter(description, SEO_DESCRIPTION_MAX)}</span>
              </span>
            }
          >
            <textarea
              rows={3}
              value={description}
              placeholder="Чем занимаетесь, где, почему вы. 1-2 предложения"
              onChange={(e) => setDescription(clipTo(e.target.value, SEO_DESCRIPTION_MAX))}
            />
          </Field>
          <FieldGroup className="sp-field" label="Превью ссылки в Telegram и ВКонтакте">
            {og.url ? (
              // eslint-disable-next-line no-restricted-syntax -- the picture's object URL, read through the service client
              <img className="si-og" src={og.url} alt="Картинка превью ссылки" />
            ) : (
              <span className="si-og is-empty" role="img" aria-label="Картинка превью ссылки">
                {og.failed ? <Icon name="image" size={20} /> : <span className="spinner" />}
              </span>
            )}
          </FieldGroup>
          <Field
            className="sp-field"
            label="Яндекс Метрика - номер счётчика"
            hint={`Счётчик создаётся на ${METRIKA_SITE}, а его код мы сами поставим на каждую страницу сайта.`}
          >
            <input
              value={metrika}
              inputMode="numeric"
              placeholder="98765432"
              onChange={(e) => setMetrika(counterDigits(e.target.value))}
            />
          </Field>
          <label className="si-check">
            <input type="checkbox" checked={noindex} onChange={(e) => setNoindex(e.target.checked)} />
            Скрыть сайт от поисковиков
          </label>
          <div>
            <button type="button" className="primary" disabled={saving} onClick={() => void save()}>
              Сохранить
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
