// The studio screens' requests to the service, and the shapes their replies are read into: the
// components call these functions instead of paths.
import { api, apiRaw } from "../core/service/api";
import {
  checked,
  count,
  filled,
  isText,
  items,
  list,
  num,
  optional,
  readReply,
  record,
  shape,
  someText,
  str,
  text,
} from "../core/service/read";
import { heroesReplyOf, type Hero, type HeroesReply } from "./heroes/heroes";
import { libraryPath, type LibraryReply, type LibraryTab } from "./library/library";
import { filmPath, type DirectorJob } from "./director/director";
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

const positive = (v: unknown, fallback: number) => {
  const n = count(v, fallback);
  return n > 0 ? n : fallback;
};

/** The reply with its lists and limits present: 10 and 300 seconds when the service leaves them out. */
export function ownVoicesReplyOf(v: unknown): OwnVoicesReply {
  const r = record(v);
  const voices = items(r.voices).filter((x): x is OwnVoice => isText(record(x).id));
  return {
    voices,
    text: text(r.text),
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
  const r = record(v);
  const heroes = items(r.heroes)
    .filter((h): h is DirectorCharacter => isText(record(h).id) && isText(record(h).name))
    .map((h) => ({ ...h, refs: Array.isArray(h.refs) ? h.refs : [] }));
  const max = count(r.max, -1) >= 0 ? count(r.max) : 10;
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
  const r = await api(HEROES_PATH, { body: { name, refs, note } });
  const hero = checked<DirectorCharacter>({ id: str, refs: optional(list(str), refs) });
  return readReply(r, shape({ hero })).hero;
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
  return readReply(await api("/api/heroes/sheet", { body }), shape({ url: filled, look: optional(str, "") }));
}

/** Saves a hero: a new one, or with `body.id` a change of that one. */
export async function saveHero(body: Record<string, unknown>, isNew: boolean): Promise<Hero> {
  const r = await api("/api/heroes", { method: isNew ? "POST" : "PATCH", body });
  return readReply(r, shape({ hero: checked<Hero>({ id: str }) })).hero;
}

// ---- the media library and the video library ------------------------------------------------------

export async function loadLibraryPage(
  tab: LibraryTab,
  cursor: string | null,
): Promise<{ items: NonNullable<LibraryReply["items"]>; next: string | null }> {
  const reply = record(await api(libraryPath(tab, cursor)));
  return {
    items: readReply(reply.items, optional(list(checked<LibraryReply["items"][number]>()), [])),
    next: someText(reply.next),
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
  const item = checked<VideoLibraryItem>({ id: str, status: str });
  return readReply(await api("/api/video/library", { signal }), shape({ items: optional(list(item), []) }))
    .items;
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
  const s = record(v);
  if (!isText(s.id)) return null;
  return {
    ...(s as unknown as Series),
    title: text(s.title),
    logline: text(s.logline),
    heroes: items(s.heroes) as SeriesHero[],
    extras: items(s.extras) as Series["extras"],
    episodes: items(s.episodes) as Episode[],
  };
}

export async function loadSeriesList(): Promise<Series[]> {
  const r = record(await api(SERIES_PATH));
  return items(r.series)
    .map(seriesOf)
    .filter((s): s is Series => !!s);
}

/** A series invented from the idea; a reply without one is a failure. */
export async function createSeries(body: Record<string, unknown>): Promise<Series> {
  const s = seriesOf(record(await api(SERIES_PATH, { body })).series);
  if (!s) throw new Error("Не получилось придумать сериал - попробуйте ещё раз");
  return s;
}

export async function loadSeries(id: string, signal?: AbortSignal): Promise<Series | null> {
  return seriesOf(record(await api(mustPath(id), { signal })).series);
}

export async function changeSeries(id: string, body: Record<string, unknown>): Promise<Series | null> {
  return seriesOf(record(await api(mustPath(id), { method: "PATCH", body })).series);
}

/** More episodes planned for the series. */
export async function moreEpisodes(id: string): Promise<Series | null> {
  return seriesOf(record(await api(mustPath(id), { body: { action: "more" } })).series);
}

/** Starts an episode's film: its job id and status. */
export async function shootEpisode(id: string, n: number): Promise<{ job: string; status: string }> {
  const r = record(record(await api(mustPath(id), { body: { action: "episode", n } })).job);
  const job = safeChatId(r.id);
  if (!job) throw new Error("Не получилось написать сценарий серии");
  return { job, status: text(r.status, "draft") };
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

// The kit's fields are read where they are shown.
const brandOf = (reply: unknown): BrandKit | null =>
  readReply(reply, shape({ brand: optional(checked<BrandKit>(), null) })).brand;

export async function loadBrand(): Promise<BrandKit | null> {
  return brandOf(await api("/api/tools/brand"));
}

/** The kit after the change; null when the reply holds none. */
export async function saveBrand(patch: Partial<BrandKit>): Promise<BrandKit | null> {
  return brandOf(await api("/api/tools/brand", { body: patch }));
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
  const data = record(await reply.json().catch(() => ({})));
  const brand = reply.ok ? brandOf(data) : null;
  if (brand) return brand;
  throw new Error(someText(data.error) ?? "Не удалось загрузить");
}

// ---- director films -------------------------------------------------------------------------------

const BAD_FILM_TEXT = "Не получилось открыть ролик";

function pathOf(id: string): string {
  const p = filmPath(id);
  if (!p) throw new Error(BAD_FILM_TEXT);
  return p;
}

// A film is keyed by its id and shown by its status; its other fields are read where they are shown.
const film = checked<DirectorJob>({ id: str, status: str });
const filmOf = (reply: unknown): DirectorJob => readReply(reply, shape({ job: film })).job;

/** The films' list; null when the reply holds none. */
export async function loadFilms(): Promise<DirectorJob[] | null> {
  return readReply(await api("/api/tools/director"), shape({ jobs: optional(list(film), null) })).jobs;
}

export async function loadFilm(id: string): Promise<DirectorJob> {
  return filmOf(await api(pathOf(id)));
}

/** A new film written from the options. */
export async function writeFilm(opts: unknown): Promise<DirectorJob> {
  return filmOf(await api("/api/tools/director", { body: { opts } }));
}

/** One of a film's actions (rewrite, start, revoice, redo…): the film after it. */
export async function filmAction(id: string, body: Record<string, unknown>): Promise<DirectorJob> {
  return filmOf(await api(pathOf(id), { body }));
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
  const reply = await api(pathOf(id), { body: { action: "update", script, opts } });
  return readReply(reply, shape({ quote: optional(shape({ total: optional(num, undefined) }), null) })).quote;
}

export async function deleteFilm(id: string): Promise<void> {
  await api(pathOf(id), { method: "DELETE" });
}
