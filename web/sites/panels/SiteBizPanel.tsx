// "Данные": the business's contacts and price list, saved once and put by the service into every
// page that has places for them; a site made before the card gets one prompt that marks the places.
import { useEffect, useState } from "react";
import { showToast } from "../../core/events";
import type { ChatMessage } from "../../core/types";
import { PLACE_BIZ_PROMPT } from "../prompts";
import { BIZ_FIELDS, saveSettings, type BizData, type SiteService, type SiteSettings } from "./siteSettings";
import { Field } from "../../core/ui/kit/Field";

export interface SitePanelProps {
  chatId: string;
  settings: SiteSettings | null;
  /** A turn runs: nothing that changes the site can start. */
  busy: boolean;
  /** The new version's messages from an apply step. */
  onEdit: (messages: ChatMessage[]) => void;
  send: (prompt: string) => void;
}

export function PanelSpinner() {
  return (
    <div className="sb-panel-wait" role="status" aria-label="Загружаем">
      <span className="spinner" />
    </div>
  );
}

export function SiteBizPanel({ chatId, settings, busy, onEdit, send }: SitePanelProps) {
  const [biz, setBiz] = useState<BizData>({});
  const [services, setServices] = useState<SiteService[]>([]);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [noPlaces, setNoPlaces] = useState(false);

  // Fresh settings fill the fields, unless the user is in the middle of changing them.
  useEffect(() => {
    if (!settings || dirty) return;
    setBiz(settings.biz);
    setServices(settings.services);
  }, [settings]);

  if (!settings) return <PanelSpinner />;

  const setField = (key: string, value: string) => {
    setBiz((b) => ({ ...b, [key]: value }));
    setDirty(true);
  };
  const changeServices = (next: SiteService[]) => {
    setServices(next);
    setDirty(true);
  };
  const setService = (i: number, patch: Partial<SiteService>) =>
    changeServices(services.map((s, k) => (k === i ? { ...s, ...patch } : s)));
  const swap = (i: number, j: number) => {
    const next = [...services];
    [next[i], next[j]] = [next[j], next[i]];
    changeServices(next);
  };

  const save = async () => {
    setSaving(true);
    try {
      const reply = await saveSettings(chatId, { biz, services }, "biz");
      onEdit(Array.isArray(reply.messages) ? reply.messages : []);
      setDirty(false);
      if (reply.bizHits) {
        setNoPlaces(false);
        showToast(
          reply.changed && reply.changed.length > 0
            ? "Данные обновлены на всех страницах"
            : "Данные сохранены - на сайте уже всё так",
        );
      } else {
        setNoPlaces(true);
        showToast("Данные сохранены. На сайте пока нет мест для них - расставим одной кнопкой");
      }
    } catch (e) {
      showToast(e);
    } finally {
      setSaving(false);
    }
  };

  const filled = Object.values(biz).some((v) => typeof v === "string" && v.trim() !== "");
  const hint = noPlaces || (!settings.slots.biz && filled);

  return (
    <div className="sb-form">
      <section className="sb-section">
        <h3>Контакты и реквизиты</h3>
        <p className="sb-note">
          Впишите один раз - данные встанут на все страницы сайта. Поменяли телефон - он обновится везде,
          стёрли - пропадёт с сайта.
        </p>
        <div className="sb-fields">
          {BIZ_FIELDS.map((f) => (
            <Field
              key={f.key}
              className={"wide" in f && f.wide ? "sb-field is-wide" : "sb-field"}
              label={f.label}
            >
              <input
                value={biz[f.key] ?? ""}
                placeholder={f.placeholder}
                onChange={(e) => setField(f.key, e.target.value)}
              />
            </Field>
          ))}
        </div>
      </section>

      <section className="sb-section">
        <h3>Услуги и цены</h3>
        <ol className="sb-services">
          {services.map((s, i) => (
            <li key={i} className="sb-service">
              <input
                aria-label="Услуга"
                placeholder="Услуга"
                value={s.name}
                onChange={(e) => setService(i, { name: e.target.value })}
              />
              <input
                aria-label="Цена"
                placeholder="1 500 ₽"
                value={s.price}
                onChange={(e) => setService(i, { price: e.target.value })}
              />
              <input
                aria-label="Пояснение"
                placeholder="Пояснение, например «60 минут»"
                value={s.note}
                onChange={(e) => setService(i, { note: e.target.value })}
              />
              <div className="sb-service-actions">
                <button type="button" className="sp-sm" disabled={i === 0} onClick={() => swap(i, i - 1)}>
                  Выше
                </button>
                <button
                  type="button"
                  className="sp-sm"
                  disabled={i === services.length - 1}
                  onClick={() => swap(i, i + 1)}
                >
                  Ниже
                </button>
                <button
                  type="button"
                  className="sp-sm"
                  onClick={() => changeServices(services.filter((_, k) => k !== i))}
                >
                  Убрать
                </button>
              </div>
            </li>
          ))}
        </ol>
        <button
          type="button"
          className="sp-sm"
          onClick={() => changeServices([...services, { name: "", price: "", note: "" }])}
        >
          Добавить услугу
        </button>
      </section>

      {hint && (
        <section className="sb-hint" aria-label="Расставить данные на сайте">
          <h3>Расставить данные на сайте</h3>
          <p>
            Сайт сделан до карточки, поэтому нейросеть один раз разметит места для контактов и цен. Дальше всё
            меняется отсюда мгновенно.
          </p>
          <button
            type="button"
            disabled={busy || dirty}
            title={dirty ? "Сначала сохраните данные" : undefined}
            onClick={() => send(PLACE_BIZ_PROMPT)}
          >
            Расставить
          </button>
          {dirty && <span className="sb-note">Сначала сохраните данные</span>}
        </section>
      )}

      <div className="sb-form-foot">
        {dirty && <span className="sb-dirty">Есть несохранённые изменения</span>}
        <button type="button" className="primary" disabled={saving || busy} onClick={() => void save()}>
          {saving ? "Сохраняем…" : "Сохранить на сайте"}
        </button>
      </div>
    </div>
  );
}
