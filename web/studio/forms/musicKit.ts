// The music form's rules without a screen: its modes, what a model change and a mode change do to
// the form, the option record it sends, when it is ready, which dropped file is a track, and the
// title and tile colour of a track row.
import type { CatalogModel } from "../../core/catalog";
import type { LocalFile } from "../../core/files";
import type { Attachment, MediaEntry, MessageParams } from "../../core/types";
import { actionLabel } from "./resultActions";
import { textHash, type StudioGeneration } from "../studioKit";

export type MusicMode = "simple" | "custom" | "track";

export interface MusicOptions {
  version?: string;
  instrumental?: boolean;
  style?: string;
  lyrics?: string;
  title?: string;
  input?: string;
  exclude?: string;
  vocal?: string;
  styleWeight?: number;
  weirdness?: number;
  variety?: number;
  length?: number;
}

export interface MusicState {
  mode: MusicMode;
  opts: MusicOptions;
  track: Attachment | null;
}

export const MUSIC_IDEAS = [
  "Лёгкий инди-поп про поездку к морю",
  "Лоу-фай бит для учёбы, тёплый винил",
  "Русский рок-баллада о доме",
  "Энергичный трек для спортзала, 128 bpm",
  "Колыбельная под гитару, женский вокал",
];

export const STYLE_TAGS = [
  "поп",
  "инди",
  "рок",
  "хип-хоп",
  "лоу-фай",
  "электроника",
  "джаз",
  "фолк",
  "синтвейв",
  "акустика",
  "женский вокал",
  "мужской вокал",
  "грустная",
  "энергичная",
  "медленная",
];

/** The own-track operations: label and hint. */
export const INPUT_LABELS: Record<string, [string, string]> = {
  cover: ["Кавер", "Перепеть ваш трек в новом стиле"],
  extend: ["Продолжить", "Дописать продолжение вашего трека"],
  vocals: ["Добавить вокал", "Спеть текст поверх вашего минуса"],
  instrumental: ["Добавить музыку", "Аранжировка под ваш вокал"],
};

export const DESCRIPTION_MAX = 500;
export const LYRICS_MIN = 10;
export const FINE_KEYS = ["exclude", "vocal", "styleWeight", "weirdness", "variety", "length"] as const;

export function startMusicMode(m: CatalogModel | undefined): MusicMode {
  return m?.media?.lyrics === "required" ? "custom" : "simple";
}

export const lyricMode = (mode: MusicMode) => mode !== "simple";
export const inputOf = (s: MusicState) => (s.mode === "track" ? s.opts.input : undefined);

export function instrumentalShown(m: CatalogModel | undefined, s: MusicState): boolean {
  const input = inputOf(s);
  return !!m?.media?.instrumental && input !== "vocals" && input !== "instrumental";
}

/** Whether "Без вокала" is in force: only while its switch is offered. */
const instrumentalOn = (m: CatalogModel | undefined, s: MusicState) =>
  instrumentalShown(m, s) && !!s.opts.instrumental;

export function lyricsShown(m: CatalogModel | undefined, s: MusicState): boolean {
  return lyricMode(s.mode) && !instrumentalOn(m, s) && inputOf(s) !== "instrumental";
}

export function styleShown(m: CatalogModel | undefined, s: MusicState): boolean {
  return lyricMode(s.mode) || m?.media?.lyrics === "none" || !!m?.media?.advanced;
}

const isSet = (v: unknown) => v !== undefined && v !== null && v !== "";

export function fineCount(o: MusicOptions): number {
  return FINE_KEYS.filter((k) => isSet(o[k])).length;
}

/** The form after a model change (also at start). */
export function forModel(m: CatalogModel | undefined, s: MusicState): MusicState {
  const spec = m?.media;
  const versions = spec?.versions ?? [];
  const version = versions.some((v) => v[0] === s.opts.version) ? s.opts.version : versions[0]?.[0];
  let mode = s.mode;
  let track = s.track;
  const opts: MusicOptions = { ...s.opts, version };
  if (version === undefined) delete opts.version;
  if (spec?.lyrics === "required" && mode === "simple") mode = "custom";
  if (spec?.lyrics === "none" && mode !== "track") mode = "simple";
  if (!spec?.inputs?.length && mode === "track") {
    mode = "simple";
    track = null;
  }
  if (mode !== "track") delete opts.input;
  return { mode, opts, track };
}

/** The form after the user picks another mode. */
export function withMode(m: CatalogModel | undefined, s: MusicState, mode: MusicMode): MusicState {
  if (mode === "track") {
    const input = s.opts.input ?? m?.media?.inputs?.[0];
    return { mode, opts: { ...s.opts, ...(input ? { input } : {}) }, track: s.track };
  }
  const { input: _input, ...opts } = s.opts;
  return { mode, opts, track: null };
}

/** The option record a generation sends. */
export function musicMedia(m: CatalogModel | undefined, s: MusicState): Record<string, unknown> {
  const spec = m?.media;
  const o = s.opts;
  const out: Record<string, unknown> = {};
  const lyric = lyricMode(s.mode);
  if (o.version !== undefined) out.version = o.version;
  if (instrumentalShown(m, s)) out.instrumental = !!o.instrumental;
  const style = (o.style ?? "").trim();
  if (styleShown(m, s) && style) out.style = style;
  const lyrics = (o.lyrics ?? "").trim();
  if (lyricsShown(m, s) && lyrics) out.lyrics = lyrics;
  const title = (o.title ?? "").trim();
  if (lyric && title) out.title = title;
  if (s.mode === "track" && o.input) out.input = o.input;
  if (spec?.advanced) {
    const exclude = (o.exclude ?? "").trim();
    if (exclude) out.exclude = exclude;
    if (lyric) {
      for (const k of ["vocal", "styleWeight", "weirdness", "variety"] as const)
        if (isSet(o[k])) out[k] = o[k];
      if (s.mode !== "track" && isSet(o.length)) out.length = o.length;
    }
  }
  return out;
}

/** Why the form cannot generate yet (a toast), or null when it is ready. */
export function musicRefusal(m: CatalogModel | undefined, s: MusicState, description: string): string | null {
  const lyrics = (s.opts.lyrics ?? "").trim();
  if (s.mode === "track" && !s.track) return "Загрузите свой трек";
  if (m?.media?.lyrics === "required" && lyrics.length < LYRICS_MIN)
    return `${m.name} поёт только по тексту - напишите его или нажмите «Написать текст»`;
  const content =
    description.trim() !== "" ||
    (s.mode === "track" && !!s.track) ||
    (lyricMode(s.mode) && (lyrics !== "" || (s.opts.style ?? "").trim() !== ""));
  if (!content) return "Опишите песню";
  return null;
}

const AUDIO_NAME = /\.(mp3|wav|m4a|aac|ogg|flac)$/i;

/** The first audio file of a drop or pick; "none" when files were given and none is a track. */
export function pickTrack(files: LocalFile[]): LocalFile | "none" | null {
  if (files.length === 0) return null;
  return files.find((f) => (f.type ?? "").startsWith("audio/") || AUDIO_NAME.test(f.name)) ?? "none";
}

/** "4,2 МБ": megabytes with one decimal and a decimal comma. */
export const megabytes = (bytes: number) => (bytes / 1048576).toFixed(1).replace(".", ",") + " МБ";

/** "3:05" of a length in seconds. */
export function minutesText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** The title of one track row. */
export function trackTitle(g: StudioGeneration, item: MediaEntry | null): string {
  if (item?.title && item.title !== "Трек") return item.title;
  const t = typeof g.q.params?.title === "string" ? g.q.params.title.trim() : "";
  if (t) return t;
  const label = actionLabel(g);
  if (label) return label;
  const d = Array.from(g.q.content.trim()).slice(0, 60).join("");
  return d || "Трек";
}

/** The percent of the accent mixed into a tile without a cover: 12, 15, 18 or 21. */
export const tilePercent = (key: string): number => 12 + (textHash(key) % 4) * 3;

/** The form's fields when a track comes back with "Изменить". */
export function fromGeneration(g: StudioGeneration): MusicState & { description: string } {
  const p: MessageParams = g.q.params ?? {};
  const opts: MusicOptions = {};
  const str = ["version", "style", "lyrics", "title", "input", "exclude", "vocal"] as const;
  for (const k of str) if (typeof p[k] === "string") opts[k] = p[k] as string;
  const num = ["styleWeight", "weirdness", "variety", "length"] as const;
  for (const k of num) if (typeof p[k] === "number") opts[k] = p[k] as number;
  if (typeof p.instrumental === "boolean") opts.instrumental = p.instrumental;
  const att = g.q.attachments[0];
  let mode: MusicMode = "simple";
  let track: Attachment | null = null;
  if (opts.input && att) {
    mode = "track";
    track = att;
  } else if (opts.lyrics || opts.style) mode = "custom";
  if (mode !== "track") delete opts.input;
  return { description: g.q.content, mode, opts, track };
}
