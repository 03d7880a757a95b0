// "Оформление": the palette, colours and fonts of a site whose style sheet keeps them in variables.
// Every change shows at once in the preview; saving writes it into the site as a new version.
import { useEffect, useRef, useState } from "react";
import { showToast } from "../../core/events";
import { PREPARE_THEME_PROMPT } from "../prompts";
import { saveSettings } from "./siteSettings";
import { PanelSpinner, type SitePanelProps } from "./SiteBizPanel";
import {
  accentTextFor,
  FONTS,
  PALETTES,
  themePreviewMessage,
  UNSET_THEME_COLOUR,
  type SiteTheme,
  type ThemeColour,
} from "./theme";
import { Field } from "../../core/ui/kit/Field";

const PICKERS: ReadonlyArray<[Exclude<ThemeColour, "accentText">, string]> = [
  ["accent", "Акцент, кнопки"],
  ["bg", "Фон"],
  ["surface", "Карточки"],
  ["text", "Текст"],
  ["muted", "Второстепенный текст"],
];

export interface SiteThemePanelProps extends SitePanelProps {
  /** Shows a theme in the preview without saving it: {qeltVars, font}. */
  onPreview: (msg: { qeltVars: string; font: string | null }) => void;
}

export function SiteThemePanel({ chatId, settings, busy, onEdit, send, onPreview }: SiteThemePanelProps) {
  const [theme, setTheme] = useState<SiteTheme>({});
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (settings && !dirty) setTheme(settings.theme ?? {});
  }, [settings]);

  // A panel closed with a theme tried and not saved takes it out of the preview.
  const unsaved = useRef({ dirty, onPreview });
  unsaved.current = { dirty, onPreview };
  useEffect(
    () => () => {
      if (unsaved.current.dirty) unsaved.current.onPreview(themePreviewMessage(null));
    },
    [],
  );

  if (!settings) return <PanelSpinner />;

  if (!settings.slots.theme) {
    return (
      <section className="sb-hint" aria-label="Подготовить сайт к смене оформления">
        <h3>Подготовить сайт к смене оформления</h3>
        <p>
          Один раз переведём цвета и шрифты сайта на настройки - внешний вид не изменится. После этого палитру
          и шрифты можно менять здесь мгновенно и бесплатно.
        </p>
        <button type="button" className="primary" disabled={busy} onClick={() => send(PREPARE_THEME_PROMPT)}>
          Подготовить сайт
        </button>
      </section>
    );
  }

  const change = (next: SiteTheme) => {
    setTheme(next);
    setDirty(true);
    onPreview(themePreviewMessage(next));
  };
  const pick = (key: Exclude<ThemeColour, "accentText">, value: string) => {
    const colour = value.toUpperCase();
    const next: SiteTheme = { ...theme, preset: undefined, [key]: colour };
    if (key === "accent") next.accentText = accentTextFor(colour);
    change(next);
  };
  const font = (key: "fontHead" | "fontBody", value: string) =>
    change({ ...theme, [key]: value || undefined });

  const save = async () => {
    setSaving(true);
    try {
      const reply = await saveSettings(chatId, { theme }, "theme");
      onEdit(Array.isArray(reply.messages) ? reply.messages : []);
      setDirty(false);
      showToast(
        reply.themeHits
          ? "Оформление сохранено"
          : "Сохранили, но на сайте нет переменных оформления - нажмите «Подготовить сайт»",
      );
    } catch (e) {
      showToast(e);
    } finally {
      setSaving(false);
    }
  };
  const cancel = () => {
    setTheme(settings.theme ?? {});
    setDirty(false);
    onPreview(themePreviewMessage(null));
  };

  return (
    <div className="sb-form">
      <section className="sb-section">
        <h3>Палитра</h3>
        <div className="sb-palettes" role="group" aria-label="Палитра">
          {PALETTES.map((p) => (
            <button
              key={p.id}
              type="button"
              className={"sb-palette" + (theme.preset === p.id ? " is-on" : "")}
              aria-pressed={theme.preset === p.id}
              aria-label={p.name}
              onClick={() => change({ ...theme, ...p.colours, preset: p.id })}
            >
              <span
                className="sb-swatch"
                aria-hidden="true"
                style={{ background: p.colours.bg, color: p.colours.text, borderColor: p.colours.surface }}
              >
                Аа
                <i style={{ background: p.colours.accent }} />
              </span>
              {p.name}
            </button>
          ))}
        </div>
      </section>
      <section className="sb-section">
        <h3>Цвета</h3>
        <div className="sb-colours">
          {PICKERS.map(([key, label]) => (
            <label key={key} className="sb-colour">
              <input
                type="color"
                aria-label={label}
                value={(theme[key] ?? UNSET_THEME_COLOUR).toLowerCase()}
                onChange={(e) => pick(key, e.target.value)}
              />
              <span>{label}</span>
              <code>{theme[key] ?? "—"}</code>
            </label>
          ))}
        </div>
      </section>
      <section className="sb-section">
        <h3>Шрифты</h3>
        <div className="sb-fields">
          {(
            [
              ["fontHead", "Заголовки"],
              ["fontBody", "Текст"],
            ] as const
          ).map(([key, label]) => (
            <Field key={key} className="sb-field" label={label}>
              <select value={theme[key] ?? ""} onChange={(e) => font(key, e.target.value)}>
                <option value="">Как сейчас</option>
                {FONTS.map((f) => (
                  <option key={f}>{f}</option>
                ))}
              </select>
            </Field>
          ))}
        </div>
      </section>
      <p className="sb-note">
        Изменения сразу видны в предпросмотре. В интернет попадут после «Обновить сайт».
      </p>
      <div className="sb-form-foot">
        {dirty && (
          <button type="button" disabled={saving} onClick={cancel}>
            Отменить
          </button>
        )}
        <button
          type="button"
          className="primary"
          disabled={!dirty || busy || saving}
          onClick={() => void save()}
        >
          {saving ? "Сохраняем…" : "Сохранить оформление"}
        </button>
      </div>
    </div>
  );
}
