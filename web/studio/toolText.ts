// Formats and tables that the video tools, the brand style panel and the character editor share:
// Russian numbers, times, dates and sizes, file names, the texts of a job's processing stages, and
// the tables of subtitle styles, positions, languages and voice models.
import { RU_MONTHS_SHORT } from "../core/text/dates";
import { pluralForm } from "../core/text/plural";

export { pluralForm };

const NBSP = "\u00a0";

/** An integer with its digits in groups of three, as Russian texts write them ("15 000"). */
export function ruNumber(n: number): string {
  const sign = n < 0 ? "-" : "";
  const digits = String(Math.round(Math.abs(n)));
  return sign + digits.replace(/\B(?=(\d{3})+(?!\d))/g, NBSP);
}

/** Seconds rounded to one decimal with a decimal comma: "2,5 с". */
export function formatSeconds(s: number): string {
  return (Math.round(s * 10) / 10).toFixed(1).replace(".", ",") + " с";
}

const two = (n: number) => String(n).padStart(2, "0");

/** "1:05", or "1:02:05" with hours; rounded to whole seconds. */
export function formatDuration(s: number): string {
  const total = Math.max(0, Math.round(s));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const sec = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${m}:${two(sec)}`;
}

/** "5 янв." in local time. */
export function formatDayMonth(ms: number): string {
  const d = new Date(ms);
  return `${d.getDate()} ${RU_MONTHS_SHORT[d.getMonth()]}`;
}

/** "5 янв., 09:14" in local time. */
export function formatDateTime(ms: number): string {
  const d = new Date(ms);
  return `${formatDayMonth(ms)}, ${two(d.getHours())}:${two(d.getMinutes())}`;
}

const MIB = 1024 * 1024;
const GIB = 1024 * MIB;

/** "1,5 ГБ" from 1 GiB on, else whole megabytes, at least 1: "12 МБ". */
export function formatSize(bytes: number): string {
  if (bytes >= GIB) return (bytes / GIB).toFixed(1).replace(".", ",") + " ГБ";
  return ruNumber(Math.max(1, Math.round(bytes / MIB))) + " МБ";
}

/** A file name from a free text: characters that file systems refuse become spaces, at most 80. */
export function toolFileName(text: string): string {
  const name = Array.from(
    text
      // eslint-disable-next-line no-control-regex
      .replace(/[\u0000-\u001f\u007f\\/:*?"<>|]+/g, " ")
      .replace(/\s+/g, " ")
      .trim(),
  )
    .slice(0, 80)
    .join("")
    .trim();
  return name || "Видео Квелт";
}

export const VIDEO_EXTENSIONS = ["mp4", "mov", "webm", "mkv", "avi", "m4v"];

export function isVideoFile(name: string): boolean {
  const dot = name.lastIndexOf(".");
  return dot >= 0 && VIDEO_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase());
}

// ---- tables ------------------------------------------------------------------------------------

export const SUBTITLE_STYLES = [
  { id: "classic", label: "Белые с обводкой" },
  { id: "box", label: "На плашке" },
  { id: "lime", label: "Лаймовое слово" },
  { id: "big", label: "Крупные слова" },
  { id: "karaoke", label: "Караоке" },
  { id: "cinema", label: "Классика" },
  { id: "minimal", label: "Минимал" },
  { id: "neon", label: "Неон" },
] as const;

/** The basic group of subtitle styles (the first three) and the extended one. */
export const BASIC_SUBTITLE_STYLES = SUBTITLE_STYLES.slice(0, 3);
export const EXTENDED_SUBTITLE_STYLES = SUBTITLE_STYLES.slice(3);

export const SUBTITLE_POSITIONS = [
  { id: "bottom", label: "Снизу" },
  { id: "center", label: "По центру" },
  { id: "top", label: "Сверху" },
] as const;

export const LANGUAGES = [
  { code: "ru", name: "Русский" },
  { code: "en", name: "Английский" },
  { code: "es", name: "Испанский" },
  { code: "de", name: "Немецкий" },
  { code: "fr", name: "Французский" },
  { code: "it", name: "Итальянский" },
  { code: "pt", name: "Португальский" },
  { code: "tr", name: "Турецкий" },
  { code: "uk", name: "Украинский" },
  { code: "kk", name: "Казахский" },
  { code: "zh", name: "Китайский" },
  { code: "ja", name: "Японский" },
  { code: "ko", name: "Корейский" },
  { code: "ar", name: "Арабский" },
  { code: "hi", name: "Хинди" },
] as const;

const languageNames = new Map<string, string>(LANGUAGES.map((l) => [l.code, l.name]));

export function languageName(code: string): string | undefined {
  return languageNames.get(code);
}

/** The voice models the video tools offer, in this order. */
export const TOOL_VOICE_MODELS = ["elevenlabs-turbo", "elevenlabs-v2", "gemini-tts", "minimax-speech"];

// ---- jobs --------------------------------------------------------------------------------------

const STAGE_TEXTS: Record<string, string> = {
  queued: "В очереди",
  audio: "Извлекаю звук",
  stt: "Расшифровываю речь",
  pick: "Выбираю лучшие моменты",
  translate: "Перевожу",
  tts: "Озвучиваю реплики",
  fit: "Подгоняю по времени",
  music: "Пишу музыку",
  scenes: "Снимаю сцены",
  voice: "Озвучиваю диктора",
  done: "Готово",
};

const PROGRESS_TEXTS: Record<string, (i: string, n: string) => string> = {
  scenes: (i, n) => `Снимаю сцену ${i} из ${n}`,
  voice: (i, n) => `Озвучиваю реплику ${i} из ${n}`,
};

/** The text of a job's stage "step" or "step:i/n"; null without a stage or for an unknown step. */
export function jobStageText(tool: string, stage: string | null | undefined): string | null {
  if (!stage) return null;
  const colon = stage.indexOf(":");
  const step = colon < 0 ? stage : stage.slice(0, colon);
  const progress = colon < 0 ? "" : stage.slice(colon + 1);
  if (step === "render") {
    return tool === "clips"
      ? "Собираю клипы"
      : tool === "dub"
        ? "Свожу звук и собираю видео"
        : "Монтирую ролик";
  }
  const m = /^(\d+)\/(\d+)$/.exec(progress);
  const withProgress = PROGRESS_TEXTS[step];
  if (m && withProgress) return withProgress(m[1], m[2]);
  return Object.hasOwn(STAGE_TEXTS, step) ? STAGE_TEXTS[step] : null;
}

/** "меньше минуты", "ещё около 2 мин"; null when the time left is unknown. */
export function timeLeftText(seconds: number | null | undefined): string | null {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return null;
  if (seconds < 60) return "меньше минуты";
  return `ещё около ${Math.ceil(seconds / 60)} мин`;
}

export function isJobRunning(job: { status?: unknown } | null | undefined): boolean {
  const s = job?.status;
  return s === "queued" || s === "running" || s === "cancelling";
}

// ---- upload limits -----------------------------------------------------------------------------

export interface VideoLimits {
  maxMb: number;
  maxMin: number;
}

export const DEFAULT_VIDEO_LIMITS: VideoLimits = { maxMb: 2048, maxMin: 180 };

const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

/**
 * The limits of an `/api/video/options` reply: each of `maxMb` and `maxMin` only when it is a
 * positive finite number, else its default; null when the reply has no `limits` record.
 */
export function limitsOf(reply: unknown): VideoLimits | null {
  if (!reply || typeof reply !== "object") return null;
  const limits = (reply as { limits?: unknown }).limits;
  if (!limits || typeof limits !== "object") return null;
  const l = limits as Record<string, unknown>;
  return {
    maxMb: positive(l.maxMb) ? l.maxMb : DEFAULT_VIDEO_LIMITS.maxMb,
    maxMin: positive(l.maxMin) ? l.maxMin : DEFAULT_VIDEO_LIMITS.maxMin,
  };
}
