// The widgets the studio's forms place: the header with the sessions list, the model strip, the
// create button with its shortcut, the running and failed states of a generation, the intro, the
// slider, the aspect glyph, file drop and paste, and uploading inputs one by one.
import { useRadioGroup } from "../core/ui/kit/useRadioGroup";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../core/ui/kit/Dialog";
import type { CatalogModel } from "../core/catalog";
import { showToast } from "../core/events";
import type { LocalFile } from "../core/files";
import { DRAG_REGION_ATTR } from "../core/guards";
import { isMac } from "../core/host/transport";
import { pageClock } from "../core/service/clock";
import { openUrlFile, saveUrlAs, upload } from "../core/service/transfers";
import type { Attachment } from "../core/types";
import { Icon, type IconName } from "../core/ui/icons";
import { ModelAvatar } from "../core/ui/ModelAvatar";
import type { FileInput } from "../core/ui/kit/useFileInput";
import { modelsById } from "../core/catalog";
import {
  aspectBox,
  capabilityChips,
  kindName,
  sliderValue,
  studioAccent,
  type StudioGeneration,
  type StudioKind,
} from "./studioKit";
import { formatDayMonth } from "./toolText";
import type { StudioModel } from "./useStudioModel";

export const KIND_ICONS: Record<StudioKind, IconName> = {
  image: "image",
  music: "music",
  voice: "mic",
  video: "video",
};

const drag = { [DRAG_REGION_ATTR]: "" };

// ---- header and sessions -----------------------------------------------------------------------

export interface StudioHeaderProps {
  st: StudioModel;
  /** The hosting screen's tab bar, shown in place of the kind's icon and name. */
  tabs?: ReactNode;
  children?: ReactNode;
}

export function StudioHeader({ st, tabs, children }: StudioHeaderProps) {
  const [popup, setPopup] = useState<{ top: number; right: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const count = st.sessions.length;

  const openList = () => {
    const r = button.current?.getBoundingClientRect();
    if (!r) return;
    setPopup({ top: r.bottom + 6, right: Math.max(8, window.innerWidth - r.right) });
  };

  return (
    <header className="st-header" {...drag}>
      {tabs ?? (
        <div className="st-title">
          <span className="st-kind-icon">
            <Icon name={KIND_ICONS[st.kind]} size={18} />
          </span>
          <h1>{kindName(st.kind)}</h1>
        </div>
      )}
      <div className="st-header-extra" {...drag}>
        {children}
      </div>
      <button
        ref={button}
        type="button"
        className="st-hbtn"
        title="Прошлые сессии этой студии"
        aria-expanded={popup !== null}
        onClick={() => (popup ? setPopup(null) : openList())}
      >
        <Icon name="clock" size={15} />
        История
        {count > 0 && <span className="st-badge">{count}</span>}
      </button>
      <button
        type="button"
        className="st-hbtn"
        title="Начать с чистого листа - прошлые результаты останутся в истории"
        onClick={() => st.setChatId(null)}
      >
        <Icon name="plus" size={15} />
        Новая сессия
      </button>
      {popup && (
        <Dialog
          label="Сессии"
          className="st-sessions"
          backdrop="st-backdrop"
          style={{ top: popup.top, right: popup.right }}
          onClose={() => setPopup(null)}
        >
          {count === 0 ? (
            <p className="st-sessions-empty">
              Здесь появятся ваши сессии: {kindName(st.kind).toLowerCase()}.
            </p>
          ) : (
            <ul>
              {st.sessions.slice(0, 60).map((c) => {
                const m = modelsById[c.model_id];
                return (
                  <li key={c.id}>
                    <button
                      type="button"
                      aria-current={c.id === st.chatId ? "true" : undefined}
                      onClick={() => {
                        st.setChatId(c.id);
                        setPopup(null);
                      }}
                    >
                      <ModelAvatar m={m} size={26} />
                      <span className="st-session-text">
                        <span className="st-session-title">{c.title || "Без названия"}</span>
                        <span className="st-session-meta">
                          {[m?.name ?? c.model_id, formatDayMonth(c.updated_at)].join(" · ")}
                        </span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </Dialog>
      )}
    </header>
  );
}

// ---- models ------------------------------------------------------------------------------------

export interface ModelStripProps {
  st: StudioModel;
  models: CatalogModel[];
  label?: string;
  /** The name a button shows, when it is not the model's own. */
  nameOf?: (m: CatalogModel) => string;
}

export function ModelStrip({ st, models, label, nameOf }: ModelStripProps) {
  const choice = useRadioGroup({
    label: label ?? "Модель",
    values: models.map((m) => m.id),
    value: st.modelId,
    onChange: st.setModelId,
  });
  const strip = choice.group.ref;

  // The chosen model's button, when not wholly visible, comes to 40 px from the strip's left edge.
  useLayoutEffect(() => {
    const el = strip.current;
    const b = el?.querySelector<HTMLElement>('[aria-checked="true"]');
    if (!el || !b) return;
    const left = b.offsetLeft - el.offsetLeft;
    const visible = left >= el.scrollLeft && left + b.offsetWidth <= el.scrollLeft + el.clientWidth;
    if (!visible) el.scrollLeft = Math.max(0, left - 40);
  }, [st.modelId]);

  return (
    <div className="st-strip-wrap">
      {label && <span className="st-strip-label">{label}</span>}
      <div className="st-strip" {...choice.group}>
        {models.map((m, i) => (
          <button
            key={m.id}
            type="button"
            title={m.blurb}
            style={{ ["--m" as string]: m.color }}
            {...choice.item(i)}
          >
            <ModelAvatar m={m} size={22} />
            <span>{nameOf ? nameOf(m) : m.name}</span>
          </button>
        ))}
      </div>
    </div>
  );
}

// ---- create ------------------------------------------------------------------------------------

export const SHORTCUT_HINT = (isMac ? "⌘" : "Ctrl") + "+Enter";

export interface CreateButtonProps {
  st: StudioModel;
  label?: string;
  disabled?: boolean;
  onGo: () => void;
}

export function CreateButton({ st, label, disabled, onGo }: CreateButtonProps) {
  return (
    <div className="st-create">
      {st.busy ? (
        <button type="button" className="st-go stop" onClick={st.stop}>
          <Icon name="stop" size={14} />
          Остановить
        </button>
      ) : (
        <button type="button" className="st-go" disabled={disabled} onClick={onGo}>
          <Icon name="sparkle" size={15} />
          {label || st.model?.media?.skin?.cta || "Создать"}
        </button>
      )}
      <span className="st-hint">{SHORTCUT_HINT}</span>
    </div>
  );
}

/** Ctrl+Enter (⌘+Enter on a Mac), without Shift and Alt, anywhere on the page runs `submit`. */
export function useSubmitShortcut(submit: () => void): void {
  const latest = useRef(submit);
  latest.current = submit;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.shiftKey || e.altKey) return;
      if (!(isMac ? e.metaKey : e.ctrlKey)) return;
      e.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

// ---- a generation's states ---------------------------------------------------------------------

/** "m:ss" of the time since `from`. */
export function elapsedText(from: number, now: number): string {
  const s = Math.max(0, Math.floor((now - from) / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function GenTimer({ from, label, big }: { from: number; label: string; big?: boolean }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    return pageClock.every(1000, () => setNow(Date.now()));
  }, []);
  return (
    <div className={big ? "st-timer big" : "st-timer"} role="status">
      <span className="st-spin" aria-hidden="true" />
      <span>{label}</span>
      <span className="st-timer-clock">{elapsedText(from, now)}</span>
    </div>
  );
}

export function GenError({
  generation,
  onAgain,
  busy,
}: {
  generation: StudioGeneration;
  onAgain: () => void;
  busy: boolean;
}) {
  return (
    <div className="st-generror" role="alert">
      <strong>Не получилось</strong>
      <span>{generation.a.error || "Модель не справилась"}</span>
      <button type="button" disabled={busy} onClick={onAgain}>
        <Icon name="refresh" size={14} />
        Повторить
      </button>
    </div>
  );
}

export interface StudioIntroProps {
  st: StudioModel;
  title: string;
  ideas: string[];
  onIdea: (text: string) => void;
  children?: ReactNode;
}

export function StudioIntro({ st, title, ideas, onIdea, children }: StudioIntroProps) {
  const m = st.model;
  const chips = capabilityChips(m);
  return (
    <div className="st-intro">
      <span className="st-intro-icon">
        <Icon name={KIND_ICONS[st.kind]} size={26} />
      </span>
      <h2>{title}</h2>
      {m && <p className="st-intro-model">{[m.name, m.blurb].filter(Boolean).join(" - ")}</p>}
      {chips.length > 0 && (
        <ul className="st-chips">
          {chips.map((c) => (
            <li key={c}>{c}</li>
          ))}
        </ul>
      )}
      {children}
      <div className="st-ideas">
        {ideas.map((idea) => (
          <button key={idea} type="button" onClick={() => onIdea(idea)}>
            {idea}
          </button>
        ))}
      </div>
      {st.loading && (
        <p className="st-intro-loading" role="status">
          <span className="st-spin" aria-hidden="true" />
          Загружаем прошлую сессию…
        </p>
      )}
    </div>
  );
}

// ---- small controls ----------------------------------------------------------------------------

export interface SliderProps {
  label: string;
  hints: [string, string];
  min: number;
  max: number;
  step: number;
  value: number;
  onChange: (value: number) => void;
}

export function Slider({ label, hints, min, max, step, value, onChange }: SliderProps) {
  return (
    <label className="st-slider">
      <span className="st-slider-head">
        <span>{label}</span>
        <span className="st-slider-value">{sliderValue(value)}</span>
      </span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
      <span className="st-slider-hints">
        <span>{hints[0]}</span>
        <span>{hints[1]}</span>
      </span>
    </label>
  );
}

export function AspectGlyph({ aspect }: { aspect: string }) {
  const box = aspectBox(aspect);
  if (!box) return null;
  return <span className="st-aspect" aria-hidden="true" style={{ width: box.width, height: box.height }} />;
}

// ---- files -------------------------------------------------------------------------------------

/**
 * A drop that hands on files as they are, unread (the video tools stream them from disk): the
 * window's native drops (`subscribe`, made once, given the dragging setter; it resolves to its
 * unsubscribe function) and the area's page drops, handed to `onPageFiles`, with `dragging`
 * marking the area while something is dragged over it. Files that are read go through the kit's
 * `useFileInput`.
 */
export function useDropArea(
  subscribe: (setDragging: (dragging: boolean) => void) => Promise<() => void>,
  onPageFiles: (files: FileList) => void,
) {
  const [dragging, setDragging] = useState(false);
  const latest = useRef({ subscribe, onPageFiles });
  latest.current = { subscribe, onPageFiles };

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void latest.current.subscribe(setDragging).then((unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const area = {
    onDragOver: (e: React.DragEvent) => {
      if (!e.dataTransfer?.types?.includes("Files")) return;
      e.preventDefault();
      setDragging(true);
    },
    onDragLeave: () => setDragging(false),
    onDrop: (e: React.DragEvent) => {
      if (!e.dataTransfer?.files?.length) return;
      e.preventDefault();
      setDragging(false);
      latest.current.onPageFiles(e.dataTransfer.files);
    },
  };
  return { dragging, area };
}

/** Uploads files one after another; one that fails is skipped with a toast, the others go on. */
export async function uploadAll(
  files: LocalFile[],
  send: (file: LocalFile) => Promise<Attachment> = (f) => upload(f),
): Promise<Attachment[]> {
  const done: Attachment[] = [];
  for (const f of files) {
    try {
      done.push(await send(f));
    } catch (e) {
      showToast(`${f.name}: ${e instanceof Error ? e.message : String(e)}`);
    }
  }
  return done;
}

// ---- results -----------------------------------------------------------------------------------

/** The form's accent as the style variables --acc, --acc2 and --acc-ink. */
export function accentStyle(kind: StudioKind, m: CatalogModel | undefined) {
  const a = studioAccent(kind, m);
  return { ["--acc" as string]: a.acc, ["--acc2" as string]: a.acc2, ["--acc-ink" as string]: a.ink };
}

export interface MediaFormFrameProps {
  kind: "music" | "video";
  st: StudioModel;
  m: CatalogModel | undefined;
  models: CatalogModel[];
  tabs?: ReactNode;
  /** The files dropped on the settings column (from `useFileInput`). */
  drop: Pick<FileInput, "dragging" | "area">;
  sideLabel: string;
  resultsLabel: string;
  /** The settings column, ending in the create button. */
  side: ReactNode;
  /** The results, or the introduction before the first one. */
  results: ReactNode;
}

/** The music and video forms' frame: header, model strip, the settings column and the results. */
export function MediaFormFrame({
  kind,
  st,
  m,
  models,
  tabs,
  drop,
  sideLabel,
  resultsLabel,
  side,
  results,
}: MediaFormFrameProps) {
  return (
    <div className={`st-form st-${kind}form`} style={accentStyle(kind, m)}>
      <StudioHeader st={st} tabs={tabs} />
      <ModelStrip st={st} models={models} />
      <div className="st-media-body">
        <aside
          className={drop.dragging ? "st-side dragging" : "st-side"}
          aria-label={sideLabel}
          {...drop.area}
        >
          {side}
        </aside>
        <section className="st-results" aria-label={resultsLabel}>
          {results}
        </section>
      </div>
    </div>
  );
}

/** "Сохранить как…" of a result: "Сохранено" after a save, the failure's message otherwise. */
export async function saveResult(url: string, name: string): Promise<void> {
  try {
    if (await saveUrlAs(url, name)) showToast("Сохранено");
  } catch (e) {
    showToast(e instanceof Error ? e.message : e);
  }
}

/** "Открыть": the result in the default application; a failure as a toast. */
export function openResult(url: string, name: string): void {
  openUrlFile(url, name).catch((e) => showToast(e instanceof Error ? e.message : e));
}
