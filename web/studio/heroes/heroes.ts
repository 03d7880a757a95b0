// Saved characters: the page-wide cache of the list, the command that opens the characters screen,
// and the rules by which a character enters a prompt and its pictures enter the references.
import { sendPageEvent } from "../../core/events";
import { api } from "../../core/service/api";
import type { Attachment } from "../../core/types";

export type HeroVoice = { my: string } | { model: string; voice: string } | null;

export interface Hero {
  id: string;
  name: string;
  kind: "person" | "drawn";
  refs: string[];
  sheet: string | null;
  look: string;
  note: string;
  voice: HeroVoice;
}

export interface HeroVoiceModel {
  id: string;
  name: string;
  voices: { id: string; name: string; note?: string }[];
}

export interface MyVoice {
  id: string;
  name: string;
  preview?: string;
  sample?: string;
}

/** The reply of GET /api/heroes. */
export interface HeroesReply {
  heroes: Hero[];
  max: number;
  styles: string[];
  voiceModels: HeroVoiceModel[];
  myVoices: MyVoice[];
  login: boolean;
}

export const HERO_UPLOAD_TYPES = ["jpg", "jpeg", "png", "webp", "heic", "heif", "mp4", "mov", "webm", "m4v"];
export const HERO_CACHE_MS = 60_000;

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** The reply with every list present, whatever the service left out. */
export function heroesReplyOf(v: unknown): HeroesReply {
  const r = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  return {
    heroes: list<Hero>(r.heroes),
    max: typeof r.max === "number" ? r.max : 0,
    styles: list<string>(r.styles),
    voiceModels: list<HeroVoiceModel>(r.voiceModels),
    myVoices: list<MyVoice>(r.myVoices),
    login: r.login === true,
  };
}

let cached: { heroes: Hero[]; at: number } | null = null;

/** The character list: the cached one while fresh, unless forced; an empty list when it fails. */
export async function loadHeroes(force = false, now: () => number = Date.now): Promise<Hero[]> {
  if (!force && cached && now() - cached.at < HERO_CACHE_MS) return cached.heroes;
  let heroes: Hero[] = [];
  try {
    heroes = heroesReplyOf(await api("/api/heroes")).heroes;
  } catch {
    // The picker and the video tools show no characters rather than an error.
  }
  cached = { heroes, at: now() };
  return heroes;
}

export function forgetHeroes(): void {
  cached = null;
}

/** A seed for a new character from another screen: its name and, for an invented one, its description. */
export interface HeroSeed {
  name?: string;
  desc?: string;
}

/** Asks the main shell for the characters screen, starting a new character when a seed is given. */
export function openHeroes(seed?: HeroSeed): void {
  sendPageEvent("qelt:cmd", { id: "heroes", seed });
}

/** The line that tells a model who the character on the reference pictures is. */
export function heroPromptLine(hero: Pick<Hero, "name" | "look" | "note">): string {
  let line = `«${hero.name}» - тот же герой, что на фото-референсах`;
  if (hero.look) line += ": " + hero.look;
  if (hero.note) line += ". " + hero.note;
  return line + ".";
}

/** The character's pictures, its sheet first, as attachments; the first `n`. */
export function heroPictures(hero: Pick<Hero, "name" | "refs" | "sheet">, n: number): Attachment[] {
  if (n <= 0) return [];
  const refs = hero.refs ?? [];
  const urls = hero.sheet ? [hero.sheet, ...refs.filter((r) => r !== hero.sheet)] : refs;
  return urls.slice(0, n).map((url, i) => ({
    url,
    name: `${hero.name}-${i + 1}.jpg`,
    type: "image/jpeg",
    size: 0,
  }));
}

/** The pictures a character is saved with: the sheet, then the photos, at most 3 in all. */
export function savedRefs(sheet: string | null, photos: string[]): string[] {
  return [...(sheet ? [sheet] : []), ...photos].slice(0, 3);
}

/** The editor's voice choice as text: "", "my:<id>" or "<model>|<voice>". */
export function voiceValue(voice: HeroVoice | undefined): string {
  if (!voice) return "";
  if ("my" in voice) return "my:" + voice.my;
  return voice.model + "|" + voice.voice;
}

export function voiceOfValue(value: string): HeroVoice {
  if (!value) return null;
  if (value.startsWith("my:")) return { my: value.slice(3) };
  const bar = value.indexOf("|");
  if (bar < 0) return null;
  return { model: value.slice(0, bar), voice: value.slice(bar + 1) };
}

/** Whether the prompt already names the character in «» quotes. */
export const promptNames = (prompt: string, name: string): boolean => prompt.includes(`«${name}»`);
