// The user's brand kit (logo, subtitle font and colours) with a live preview of one frame as the
// service renders it for the calling tool's subtitle settings. Saves are optimistic; the preview
// is asked for 450 ms after the last change and only the latest answer is shown.
import { useEffect, useRef, useState } from "react";
import { pageClock } from "../../core/service/clock";
import { absoluteUrl } from "../../core/service/origins";
import { userText } from "../../core/text/errors";
import { loadBrand, previewBrand, saveBrand as storeBrand, uploadBrandFile, type BrandKit } from "../service";
import { localFileBytes, pickOneFile } from "../toolKit";
import { ErrorLine, FieldGroup } from "../../core/ui/kit/Field";
import { Segmented } from "../../core/ui/kit/Segmented";

export type { BrandKit };

export const PREVIEW_MS = 450;
const MB = 1024 * 1024;
export const UPLOADS = {
  logo: {
    max: 2 * MB,
    tooBig: "Логотип больше 2 МБ",
    title: "Логотип",
    filter: { name: "PNG", extensions: ["png"] },
    type: "image/png",
  },
  font: {
    max: 6 * MB,
    tooBig: "Шрифт больше 6 МБ",
    title: "Шрифт субтитров",
    filter: { name: "Шрифт TTF или OTF", extensions: ["ttf", "otf"] },
    type: "application/octet-stream",
  },
} as const;

const COLORS = [
  ["text", "Текст", "#FFFFFF"],
  ["hi", "Выделение", "#FFE500"],
  ["outline", "Обводка или плашка", "#000000"],
] as const;

const POSITIONS = [
  ["tl", "Слева сверху"],
  ["tr", "Справа сверху"],
  ["bl", "Слева снизу"],
  ["br", "Справа снизу"],
] as const;

export interface BrandStylePanelProps {
  style: string;
  mode: string;
  caps: boolean;
  format: string;
  pos?: string;
}

/** The fields of `asked` that differ from `saved`; a colour left at its default is no change. */
export function changesOf(saved: BrandKit, asked: Partial<BrandKit>): Partial<BrandKit> | null {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(asked) as [keyof BrandKit, unknown][]) {
    const was = saved[key] as unknown;
    const fallback = COLORS.find(([k]) => k === key)?.[2];
    const same =
      was === value ||
      (was == null && value != null && typeof value === "string" && value.toUpperCase() === fallback) ||
      (typeof was === "string" && typeof value === "string" && was.toUpperCase() === value.toUpperCase());
    if (!same) out[key] = value;
  }
  return Object.keys(out).length ? (out as Partial<BrandKit>) : null;
}

export function BrandStylePanel({ style, mode, caps, format, pos = "bottom" }: BrandStylePanelProps) {
  const [brand, setBrand] = useState<BrandKit | null>(null);
  const [err, setErr] = useState<string | null>(null);
  const [uploading, setUploading] = useState<"logo" | "font" | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const previewUrl = useRef<string | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    loadBrand().then(
      (kit) => {
        if (!kit) return setErr("Не удалось загрузить фирменный стиль");
        saved.current = kit;
        setBrand(kit);
      },
      (e: unknown) => setErr(userText(e)),
    );
    return () => {
      latest.current += 1;
      if (previewUrl.current) URL.revokeObjectURL(previewUrl.current);
    };
  }, []);

  // The preview: planned 450 ms after the last change; a newer change drops an older request.
  const kitText = brand ? JSON.stringify(brand) : "";
  useEffect(() => {
    if (!kitText) return;
    const n = ++latest.current;
    const abort = new AbortController();
    const cancel = pageClock.after(PREVIEW_MS, () => {
      previewBrand({ style, mode, caps, format, pos, brand: JSON.parse(kitText) as BrandKit }, abort.signal)
        .then((picture) => {
          if (!picture || n !== latest.current) return;
          const url = URL.createObjectURL(picture);
          if (n !== latest.current) return URL.revokeObjectURL(url);
          if (previewUrl.current) URL.revokeObjectURL(previewUrl.current);
          previewUrl.current = url;
          setPreview(url);
        })
        .catch(() => {});
    });
    return () => {
      cancel();
      abort.abort();
    };
  }, [kitText, style, mode, caps, format, pos]);

  // Only what differs from the kit the service holds is sent: leaving a colour or a range as it was
  // saves nothing (so no default becomes an explicit value). Only the last save's reply is taken.
  const saved = useRef<BrandKit | null>(null);
  const saves = useRef(0);
  const saveBrand = async (asked: Partial<BrandKit>) => {
    if (!brand || !saved.current) return;
    const patch = changesOf(saved.current, asked);
    setBrand((b) => (b ? { ...b, ...asked } : b));
    if (!patch) return;
    const n = ++saves.current;
    setErr(null);
    try {
      const kit = await storeBrand(patch);
      if (kit) saved.current = kit;
      if (kit && n === saves.current) setBrand(kit);
    } catch (e) {
      if (n === saves.current) setErr(userText(e));
    }
  };
  const show = (patch: Partial<BrandKit>) => setBrand((b) => (b ? { ...b, ...patch } : b));

  const uploadFile = async (kind: "logo" | "font") => {
    const u = UPLOADS[kind];
    const file = await pickOneFile(u.title, { name: u.filter.name, extensions: [...u.filter.extensions] });
    if (!file) return;
    if (file.size > u.max) {
      setErr(u.tooBig);
      return;
    }
    setErr(null);
    setUploading(kind);
    try {
      const bytes = await localFileBytes(file);
      const kit = await uploadBrandFile(kind, file.name, u.type, bytes);
      saved.current = kit;
      setBrand(kit);
    } catch (e) {
      setErr(userText(e));
    } finally {
      setUploading(null);
    }
  };

  if (!brand)
    return (
      <div className="vt-panel">{err ? <ErrorLine error={err} /> : <p>Загружаю фирменный стиль…</p>}</div>
    );
  const opacity = Math.round(brand.logoOpacity * 100);
  return (
    <div className="vt-panel bs-panel">
      <div className="bs-cols">
        <div className="bs-settings">
          <section>
            <h4>Логотип</h4>
            {brand.logo && <img className="bs-logo" src={absoluteUrl(brand.logo.url)} alt="Логотип" />}
            <div className="vt-actions">
              <button type="button" disabled={uploading !== null} onClick={() => void uploadFile("logo")}>
                {uploading === "logo" ? "Загружаю…" : brand.logo ? "Заменить" : "Загрузить PNG"}
              </button>
              {brand.logo && (
                <button type="button" onClick={() => void saveBrand({ logo: null })}>
                  Убрать
                </button>
              )}
            </div>
            {brand.logo && !brand.logo.alpha && (
              <p className="vt-hint">У этого PNG нет прозрачного фона - логотип ляжет прямоугольником.</p>
            )}
          </section>
          {brand.logo && (
            <section>
              <h4>Где</h4>
              <Segmented
                className="st-seg"
                label="Где"
                value={brand.logoPos}
                onChange={(p) => void saveBrand({ logoPos: p })}
                options={POSITIONS}
              />
              <label className="bs-range">
                <span>Размер: {brand.logoSize}% ширины</span>
                <input
                  type="range"
                  min={6}
                  max={30}
                  value={brand.logoSize}
                  onChange={(e) => show({ logoSize: Number(e.currentTarget.value) })}
                  onPointerUp={(e) => void saveBrand({ logoSize: Number(e.currentTarget.value) })}
                  onKeyUp={(e) => void saveBrand({ logoSize: Number(e.currentTarget.value) })}
                />
              </label>
              <label className="bs-range">
                <span>Непрозрачность: {opacity}%</span>
                <input
                  type="range"
                  min={20}
                  max={100}
                  value={opacity}
                  onChange={(e) => show({ logoOpacity: Number(e.currentTarget.value) / 100 })}
                  onPointerUp={(e) => void saveBrand({ logoOpacity: Number(e.currentTarget.value) / 100 })}
                  onKeyUp={(e) => void saveBrand({ logoOpacity: Number(e.currentTarget.value) / 100 })}
                />
              </label>
            </section>
          )}
          <section>
            <h4>Шрифт субтитров</h4>
            <p>{brand.font?.name ?? "Liberation Sans Bold - по умолчанию"}</p>
            <div className="vt-actions">
              <button type="button" disabled={uploading !== null} onClick={() => void uploadFile("font")}>
                {uploading === "font" ? "Загружаю…" : "Загрузить TTF или OTF"}
              </button>
              {brand.font && (
                <button type="button" onClick={() => void saveBrand({ font: null })}>
                  Убрать
                </button>
              )}
            </div>
            <p className="vt-hint">Нужна кириллица в шрифте - иначе буквы заменятся шрифтом по умолчанию.</p>
          </section>
          <section>
            <h4>Цвета субтитров</h4>
            {COLORS.map(([key, label, fallback]) => (
              <div key={key} className="bs-color">
                <label>
                  <input
                    type="color"
                    aria-label={label}
                    value={(brand[key] ?? fallback).toLowerCase()}
                    onChange={(e) => show({ [key]: e.currentTarget.value.toUpperCase() })}
                    onBlur={(e) => void saveBrand({ [key]: e.currentTarget.value.toUpperCase() })}
                  />
                  <span>{label}</span>
                </label>
                {brand[key] && (
                  <button type="button" className="vt-link" onClick={() => void saveBrand({ [key]: null })}>
                    {"Сбросить: " + label}
                  </button>
                )}
              </div>
            ))}
          </section>
          <ErrorLine error={err} />
        </div>
        <figure className={format === "16:9" ? "bs-preview wide" : "bs-preview"}>
          {preview ? (
            <img src={preview} alt="Предпросмотр субтитров и логотипа" />
          ) : (
            <span>Рисую предпросмотр…</span>
          )}
          <figcaption>Предпросмотр: так ляжет кадр</figcaption>
        </figure>
      </div>
    </div>
  );
}

export function BrandKitView() {
  const [format, setFormat] = useState<"9:16" | "16:9">("9:16");
  return (
    <div className="vt-page">
      <h2>Фирменный стиль</h2>
      <p className="vt-intro">
        Логотип, шрифт и цвета субтитров - один раз здесь, и они ложатся на клипы «Нарезки» и ролики
        «Режиссёра». Выключить можно для отдельной задачи.
      </p>
      <div className="vt-card">
        <FieldGroup className="vt-row" label="Предпросмотр для кадра">
          <Segmented
            className="st-seg"
            label="Предпросмотр для кадра"
            value={format}
            onChange={setFormat}
            options={[
              ["9:16", "Вертикальный 9:16"],
              ["16:9", "Горизонтальный 16:9"],
            ]}
          />
        </FieldGroup>
        <BrandStylePanel style="classic" mode="word" caps={false} format={format} />
      </div>
    </div>
  );
}
