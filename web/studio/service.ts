// The studio screens' requests to the service, and the shapes their replies are read into: the
// components call these functions instead of paths.
import { api, apiRaw } from "../core/service/api";
import { heroesReplyOf, type Hero, type HeroesReply } from "./heroes";
import { libraryPath, type LibraryReply, type LibraryTab } from "./library";
import { filmPath, type DirectorJob } from "./director";
import { safeChatId } from "./studioKit";
import { limitsOf, type VideoLimits } from "./toolText";

/** The video tools' limits for this account; null when the reply holds none. */
export async function loadVideoLimits(): Promise<VideoLimits | null> {
  return limitsOf(await api("/api/video/options"));
}

// ---- own voices -----------------------------------------------------------------------------------

export const VOICE_PATH = "/api/tools/director/voice";

export interface OwnVoice {
  id: string;
  name: string;
  gender: "m" | "f";
  expired: boolean;
  expires_at: number | null;
  preview?: string;
  sample?: string;
}

export interface OwnVoicesReply {
  voices: OwnVoice[];
  text: string;
  minSec: number;
  maxSec: number;
}

const positive = (v: unknown, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) && v > 0 ? v : fallback;

/** The reply with its lists and limits present: 10 and 300 seconds when the service leaves them out. */
export function ownVoicesReplyOf(v: unknown): OwnVoicesReply {
  const r = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  const voices = Array.isArray(r.voices)
    ? (r.voices as OwnVoice[]).filter((x) => x && typeof x.id === "string")
    : [];
  return {
    voices,
    text: typeof r.text === "string" ? r.text : "",
    minSec: positive(r.minSec, 10),
    maxSec: positive(r.maxSec, 300),
  };
}

export async function loadOwnVoices(): Promise<OwnVoicesReply> {
  return ownVoicesReplyOf(await api(VOICE_PATH));
}

export async function deleteOwnVoice(id: string): Promise<void> {
  await api(VOICE_PATH + "?" + new URLSearchParams({ id }).toString(), { method: "DELETE" });
}

// ---- the director's characters -------------------------------------------------------------------

export const HEROES_PATH = "/api/tools/director/heroes";

/** A character saved for the director, as the service returns it. */
export interface DirectorCharacter {
  id: string;
  name: string;
  refs: string[];
  sheet?: string | null;
  note?: string;
  look?: string;
  voice?: unknown;
}

/** The list reply with its characters checked and `max` 10 when the service leaves it out. */
export function castReplyOf(v: unknown): { heroes: DirectorCharacter[]; max: number } {
  const r = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  const heroes = Array.isArray(r.heroes)
    ? (r.heroes as DirectorCharacter[])
        .filter((h) => h && typeof h.id === "string" && typeof h.name === "string")
        .map((h) => ({ ...h, refs: Array.isArray(h.refs) ? h.refs : [] }))
    : [];
  const max = typeof r.max === "number" && Number.isFinite(r.max) && r.max >= 0 ? r.max : 10;
  return { heroes, max };
}

export async function loadCast(): Promise<{ heroes: DirectorCharacter[]; max: number }> {
  return castReplyOf(await api(HEROES_PATH));
}

export async function deleteCastMember(id: string): Promise<void> {
  await api(HEROES_PATH + "?" + new URLSearchParams({ id }).toString(), { method: "DELETE" });
}

/** Saves a new character; its pictures are `refs` when the reply leaves them out. */
export async function saveCastMember(name: string, refs: string[], note: string): Promise<DirectorCharacter> {
  const r = await api<{ hero?: DirectorCharacter }>(HEROES_PATH, { body: { name, refs, note } });
  const h = r?.hero;
  if (!h || typeof h.id !== "string") throw new Error("Не получилось сохранить");
  return { ...h, refs: Array.isArray(h.refs) ? h.refs : refs };
}

// ---- heroes ---------------------------------------------------------------------------------------

export async function loadHeroList(): Promise<HeroesReply> {
  return heroesReplyOf(await api("/api/heroes"));
}

export async function deleteHero(id: string): Promise<void> {
  await api("/api/heroes?id=" + encodeURIComponent(id), { method: "DELETE" });
}

/** A hero's sheet drawn from photos or a description: its address and the look read from it. */
export async function drawHeroSheet(body: Record<string, unknown>): Promise<{ url: string; look: string }> {
  const r = await api<{ url?: unknown; look?: unknown }>("/api/heroes/sheet", { body });
  if (typeof r?.url !== "string" || !r.url) throw new Error("Не получилось нарисовать - попробуйте ещё раз");
  return { url: r.url, look: typeof r.look === "string" ? r.look : "" };
}

/** Saves a hero: a new one, or with `body.id` a change of that one. */
export async function saveHero(body: Record<string, unknown>, isNew: boolean): Promise<Hero> {
  const r = await api<{ hero?: Hero }>("/api/heroes", { method: isNew ? "POST" : "PATCH", body });
  if (!r?.hero) throw new Error("Не получилось сохранить");
  return r.hero;
}

// ---- the media library and the video library ------------------------------------------------------

export async function loadLibraryPage(
  tab: LibraryTab,
  cursor: string | null,
): Promise<{ items: NonNullable<LibraryReply["items"]>; next: string | null }> {
  const reply = await api<LibraryReply>(libraryPath(tab, cursor));
  return {
    items: Array.isArray(reply?.items) ? reply.items : [],
    next: typeof reply?.next === "string" && reply.next ? reply.next : null,
  };
}

export type VideoSource = "studio" | "director" | "clips" | "dub";

export interface VideoLibraryItem {
  id: string;
  source: VideoSource;
  title: string;
  sub?: string;
  created_at: number;
  status: "done" | "running" | "error" | "draft";
  progress?: number;
  error?: string;
  video?: string;
  poster?: string;
  download?: string;
  count?: number;
  href?: string;
}

export async function loadVideoLibrary(signal?: AbortSignal): Promise<VideoLibraryItem[]> {
  const r = await api<{ items?: VideoLibraryItem[] }>("/api/video/library", { signal });
  return Array.isArray(r.items) ? r.items : [];
}

// ---- series ---------------------------------------------------------------------------------------

export const SERIES_PATH = "/api/tools/series";

export interface SeriesHero {
  id: string;
  name: string;
  img?: string | null;
  voice?: unknown;
}

export interface Episode {
  n: number;
  title: string;
  synopsis: string;
  cliff?: string;
  status?: string | null;
  progress?: number;
  job?: string | null;
  video?: string | null;
  poster?: string | null;
}

export interface Series {
  id: string;
  title: string;
  logline: string;
  tone?: string;
  world?: string;
  duration: number;
  format: string;
  style?: string;
  heroes: SeriesHero[];
  extras: { name: string; desc: string }[];
  episodes: Episode[];
}

/** The service path of a series, or null for an id that is not a plain one. */
export function seriesPath(id: unknown): string | null {
  const safe = safeChatId(id);
  return safe ? SERIES_PATH + "/" + encodeURIComponent(safe) : null;
}

function mustPath(id: string): string {
  const path = seriesPath(id);
  if (!path) throw new Error("Не получилось открыть сериал");
  return path;
}

/** The series of a reply with its lists present, or null when it is none. */
export function seriesOf(v: unknown): Series | null {
  if (!v || typeof v !== "object") return null;
  const s = v as Partial<Series>;
  if (typeof s.id !== "string") return null;
  return {
    ...(s as Series),
    title: typeof s.title === "string" ? s.title : "",
    logline: typeof s.logline === "string" ? s.logline : "",
    heroes: Array.isArray(s.heroes) ? s.heroes : [],
    extras: Array.isArray(s.extras) ? s.extras : [],
    episodes: Array.isArray(s.episodes) ? s.episodes : [],
  };
}

export async function loadSeriesList(): Promise<Series[]> {
  const r = await api<{ series?: unknown }>(SERIES_PATH);
  return Array.isArray(r?.series) ? r.series.map(seriesOf).filter((s): s is Series => !!s) : [];
}

/** A series invented from the idea; a reply without one is a failure. */
export async function createSeries(body: Record<string, unknown>): Promise<Series> {
  const s = seriesOf((await api<{ series?: unknown }>(SERIES_PATH, { body })).series);
  if (!s) throw new Error("Не получилось придумать сериал - попробуйте ещё раз");
  return s;
}

export async function loadSeries(id: string, signal?: AbortSignal): Promise<Series | null> {
  return seriesOf((await api<{ series?: unknown }>(mustPath(id), { signal }))?.series);
}

export async function changeSeries(id: string, body: Record<string, unknown>): Promise<Series | null> {
  return seriesOf((await api<{ series?: unknown }>(mustPath(id), { method: "PATCH", body }))?.series);
}

/** More episodes planned for the series. */
export async function moreEpisodes(id: string): Promise<Series | null> {
  return seriesOf((await api<{ series?: unknown }>(mustPath(id), { body: { action: "more" } }))?.series);
}

/** Starts an episode's film: its job id and status. */
export async function shootEpisode(id: string, n: number): Promise<{ job: string; status: string }> {
  const r = await api<{ job?: { id?: unknown; status?: unknown } }>(mustPath(id), {
    body: { action: "episode", n },
  });
  const job = safeChatId(r?.job?.id);
  if (!job) throw new Error("Не получилось написать сценарий серии");
  return { job, status: typeof r.job?.status === "string" ? r.job.status : "draft" };
}

export async function deleteSeries(id: string): Promise<void> {
  await api(mustPath(id), { method: "DELETE" });
}

// ---- the brand kit --------------------------------------------------------------------------------

export interface BrandKit {
  logo: { url: string; alpha: boolean } | null;
  logoPos: "tl" | "tr" | "bl" | "br";
  logoSize: number;
  logoOpacity: number;
  font: { name: string } | null;
  text: string | null;
  hi: string | null;
  outline: string | null;
}

export async function loadBrand(): Promise<BrandKit | null> {
  return (await api<{ brand?: BrandKit }>("/api/tools/brand")).brand ?? null;
}

/** The kit after the change; null when the reply holds none. */
export async function saveBrand(patch: Partial<BrandKit>): Promise<BrandKit | null> {
  return (await api<{ brand?: BrandKit }>("/api/tools/brand", { body: patch })).brand ?? null;
}

/** One frame as the service renders it with the kit; null when it refuses. */
export async function previewBrand(json: Record<string, unknown>, signal: AbortSignal): Promise<Blob | null> {
  const reply = await apiRaw("/api/tools/brand/preview", { method: "POST", json, signal });
  return reply.ok ? reply.blob() : null;
}

/** Stores a logo or a font; the kit with it, or a failure with the service's text. */
export async function uploadBrandFile(
  kind: "logo" | "font",
  name: string,
  type: string,
  bytes: Uint8Array,
): Promise<BrandKit> {
  const reply = await apiRaw(`/api/tools/brand?kind=${kind}&name=${encodeURIComponent(name)}`, {
    method: "PUT",
    type,
    body: new Blob([bytes as Uint8Array<ArrayBuffer>], { type }),
  });
  const data = (await reply.json().catch(() => ({}))) as { brand?: BrandKit; error?: unknown };
  if (reply.ok && data.brand) return data.brand;
  throw new Error(typeof data.error === "string" && data.error ? data.error : "Не удалось загрузить");
}

// ---- director films -------------------------------------------------------------------------------

const BAD_FILM_TEXT = "Не получилось открыть ролик";

function pathOf(id: string): string {
  const p = filmPath(id);
  if (!p) throw new Error(BAD_FILM_TEXT);
  return p;
}

/** The films' list; null when the reply holds none. */
export async function loadFilms(): Promise<DirectorJob[] | null> {
  const r = await api<{ jobs?: DirectorJob[] }>("/api/tools/director");
  return Array.isArray(r.jobs) ? r.jobs : null;
}

export async function loadFilm(id: string): Promise<DirectorJob> {
  return (await api<{ job: DirectorJob }>(pathOf(id))).job;
}

/** A new film written from the options. */
export async function writeFilm(opts: unknown): Promise<DirectorJob> {
  return (await api<{ job: DirectorJob }>("/api/tools/director", { body: { opts } })).job;
}

/** One of a film's actions (rewrite, start, revoice, redo…): the film after it. */
export async function filmAction(id: string, body: Record<string, unknown>): Promise<DirectorJob> {
  return (await api<{ job: DirectorJob }>(pathOf(id), { body })).job;
}

export async function cancelFilm(id: string): Promise<void> {
  await api(pathOf(id), { body: { action: "cancel" } });
}

/** Saves a draft's script and options: the service's estimate of them, if it gave one. */
export async function saveDraft(
  id: string,
  script: unknown,
  opts: unknown,
): Promise<{ total?: number } | null> {
  return (
    (await api<{ quote?: { total?: number } }>(pathOf(id), { body: { action: "update", script, opts } }))
      .quote ?? null
  );
}

export async function deleteFilm(id: string): Promise<void> {
  await api(pathOf(id), { method: "DELETE" });
}
