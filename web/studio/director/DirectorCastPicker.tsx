// The characters of a director film: the characters saved for the director, up to three of them
// ticked into the film's cast, deleted, or a new one saved from 1-3 photos or a short video.
import { useEffect, useRef, useState } from "react";
import { askConfirm } from "../../core/desktop";
import { absoluteUrl } from "../../core/service/origins";
import { uploadStream } from "../../core/service/transfers";
import { Icon } from "../../core/ui/icons";
import { ErrorLine, Field } from "../../core/ui/kit/Field";
import { HERO_UPLOAD_TYPES } from "../heroes/heroes";
import { deleteCastMember, loadCast, saveCastMember, type DirectorCharacter } from "../service";
import { pickOneFile } from "../toolKit";
import "./cast.css";

export type { DirectorCharacter };
export const MAX_CAST = 3;
export const PHOTO_CONSENT_TEXT = "Загружайте только свои фото или фото людей, которые разрешили это";

/** A member of a film's cast. */
export interface CastMember {
  id: string;
  name: string;
  refs: string[];
  note?: string;
  look?: string;
  voice?: unknown;
}

export interface DirectorCastPickerProps {
  hero: { refs: string[]; note?: string } | null;
  cast: CastMember[] | null;
  disabled?: boolean;
  onPick: (character: DirectorCharacter | null) => void;
  onBusy?: (busy: boolean) => void;
}

/** The small line under a character's name. */
export function characterLine(h: DirectorCharacter): string {
  return (h.look || `${h.refs.length} фото`) + (h.voice ? " · свой голос" : "");
}

const pictureOf = (h: DirectorCharacter) => h.sheet || h.refs[0] || "";

function Thumb({ src }: { src: string }) {
  return src ? <img src={absoluteUrl(src)} alt="" /> : <span className="dc-thumbph" aria-hidden="true" />;
}

export function DirectorCastPicker({ hero, cast, disabled, onPick, onBusy }: DirectorCastPickerProps) {
  const [list, setList] = useState<DirectorCharacter[] | null>(null);
  const [max, setMax] = useState(10);
  const [err, setErr] = useState<unknown>(null);
  const [form, setForm] = useState(false);
  const [name, setName] = useState("");
  const [pics, setPics] = useState<string[]>([]);
  const [note, setNote] = useState("");
  const [upload, setUpload] = useState<number | null>(null);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const loads = useRef(0);
  const busy = upload !== null || saving;

  const report = useRef(onBusy);
  report.current = onBusy;
  useEffect(() => {
    report.current?.(busy);
  }, [busy]);
  useEffect(
    () => () => {
      report.current?.(false);
    },
    [],
  );

  const load = async () => {
    const mine = ++loads.current;
    setErr(null);
    try {
      const r = await loadCast();
      if (mine !== loads.current) return;
      setList(r.heroes);
      setMax(r.max);
    } catch (e) {
      if (mine === loads.current) setErr(e);
    }
  };
  useEffect(() => {
    void load();
    return () => void (loads.current += 1);
  }, []);

  const ids = (cast ?? []).map((c) => c.id);
  const inCast = (id: string) => ids.includes(id);
  const noCharacter = ids.length === 0 && !hero;
  const unsaved = ids.length === 0 && !!hero;

  const remove = async (h: DirectorCharacter) => {
    const yes = await askConfirm(`Удалить героя «${h.name}»? Его фото удалятся насовсем.`, {
      danger: true,
      ok: "Удалить",
    });
    if (!yes) return;
    setErr(null);
    setDeleting(true);
    try {
      await deleteCastMember(h.id);
      setList((l) => l && l.filter((x) => x.id !== h.id));
      if (inCast(h.id)) onPick(h);
    } catch (e) {
      setErr(e);
    } finally {
      setDeleting(false);
    }
  };

  const addPicture = async () => {
    setErr(null);
    try {
      const file = await pickOneFile("Фото или видео героя", {
        name: "Фото или видео",
        extensions: HERO_UPLOAD_TYPES,
      });
      if (!file) return;
      setUpload(0);
      const r = await uploadStream(
        "/api/tools/director/hero?" + new URLSearchParams({ name: file.name }).toString(),
        { path: file.path, file: file.file, type: "application/octet-stream" },
        "hero-" + Date.now(),
        (sent, total) => {
          if (total > 0) setUpload(Math.min(100, Math.round((sent / total) * 100)));
        },
      );
      const refs = r.data?.refs;
      if (r.status !== 200 || !Array.isArray(refs)) {
        throw new Error(
          typeof r.data?.error === "string" && r.data.error ? r.data.error : "Не удалось загрузить файл",
        );
      }
      const got = refs.filter((x): x is string => typeof x === "string" && !!x);
      setPics((p) => [...p, ...got].slice(0, MAX_CAST));
    } catch (e) {
      setErr(e);
    } finally {
      setUpload(null);
    }
  };

  const closeForm = () => {
    setForm(false);
    setName("");
    setPics([]);
    setNote("");
  };

  const save = async () => {
    setErr(null);
    setSaving(true);
    try {
      const saved = await saveCastMember(name.trim(), pics, note.trim());
      setList((l) => [saved, ...(l ?? []).filter((x) => x.id !== saved.id)]);
      onPick(saved);
      closeForm();
    } catch (e) {
      setErr(e);
    } finally {
      setSaving(false);
    }
  };

  const off = !!disabled || busy;
  const canSave = pics.length > 0 && name.trim() !== "" && !busy && !disabled;

  return (
    <div className="dc-cast">
      {list === null ? (
        err ? null : (
          <p className="dc-loading">Загружаю ваших героев…</p>
        )
      ) : (
        <ul className="dc-castlist" aria-label="Герои ролика">
          <li>
            <label className="dc-castitem">
              <input
                type="checkbox"
                checked={noCharacter}
                disabled={off || noCharacter}
                onChange={() => onPick(null)}
              />
              <span className="dc-thumbph none" aria-hidden="true">
                <Icon name="close" size={14} />
              </span>
              <span className="dc-text">
                <strong>Без героев</strong>
              </span>
            </label>
          </li>
          {unsaved && (
            <li>
              <label className="dc-castitem">
                <input type="checkbox" checked disabled readOnly />
                <Thumb src={hero.refs[0] ?? ""} />
                <span className="dc-text">
                  <strong>Герой этого ролика</strong>
                  <small>не сохранён</small>
                </span>
              </label>
            </li>
          )}
          {list.map((h) => {
            const on = inCast(h.id);
            return (
              <li key={h.id}>
                <label className="dc-castitem">
                  <input
                    type="checkbox"
                    checked={on}
                    disabled={off || (!on && ids.length >= MAX_CAST)}
                    onChange={() => onPick(h)}
                  />
                  <Thumb src={pictureOf(h)} />
                  <span className="dc-text">
                    <strong>{h.name}</strong>
                    <small>{characterLine(h)}</small>
                  </span>
                </label>
                <button
                  type="button"
                  className="ghost dc-del"
                  aria-label={"Удалить героя " + h.name}
                  title="Удалить"
                  disabled={off || deleting}
                  onClick={() => void remove(h)}
                >
                  <Icon name="trash" size={14} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {list !== null &&
        (form ? (
          <div className="dc-form" role="group" aria-label="Новый герой">
            <Field label="Имя героя">
              <input
                value={name}
                maxLength={40}
                placeholder="Например: Анна"
                disabled={!!disabled || saving}
                onChange={(e) => setName(e.currentTarget.value)}
              />
            </Field>
            <div className="dc-pics">
              {pics.map((p, i) => (
                <span key={p + i} className="dc-pic">
                  <img src={absoluteUrl(p)} alt="" />
                  <button
                    type="button"
                    aria-label="Убрать фото"
                    title="Убрать фото"
                    disabled={off}
                    onClick={() => setPics((l) => l.filter((_, j) => j !== i))}
                  >
                    <Icon name="close" size={12} />
                  </button>
                </span>
              ))}
              {pics.length < MAX_CAST && (
                <button type="button" className="dc-addpic" disabled={off} onClick={() => void addPicture()}>
                  <Icon name="plus" size={14} />
                  {upload !== null ? `Загружаю… ${upload}%` : "Фото или видео"}
                </button>
              )}
            </div>
            <textarea
              rows={2}
              maxLength={300}
              aria-label="Пожелание к образу"
              placeholder="Пожелание к образу (необязательно): например, всегда в синей куртке"
              value={note}
              disabled={!!disabled || saving}
              onChange={(e) => setNote(e.currentTarget.value)}
            />
            <div className="dc-actions">
              <button type="button" className="primary" disabled={!canSave} onClick={() => void save()}>
                {saving ? "Сохраняю…" : "Сохранить героя"}
              </button>
              <button type="button" disabled={busy} onClick={closeForm}>
                Отмена
              </button>
            </div>
            <p className="vt-hint">
              1-3 фото человека или короткое видео с ним - возьмём из него чёткие кадры.
            </p>
            <p className="vt-hint">Придумать героя по описанию - в «Моих героях».</p>
          </div>
        ) : list.length < max ? (
          <button type="button" className="dc-new" disabled={!!disabled} onClick={() => setForm(true)}>
            <Icon name="plus" size={14} />
            Новый герой
          </button>
        ) : (
          <p className="vt-hint">Сохранено {max} героев - удалите ненужного, чтобы добавить нового</p>
        ))}
      <ErrorLine error={err} />
      {list === null && !!err && (
        <button type="button" onClick={() => void load()}>
          Повторить
        </button>
      )}
      <p className="vt-hint">{PHOTO_CONSENT_TEXT}</p>
    </div>
  );
}
