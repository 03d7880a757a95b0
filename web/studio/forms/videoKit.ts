// The video form's rules without a screen: the input modes and frame kinds of a model, what a
// model change and a mode change do to the form, the option record it sends, when it is ready,
// which pictures go with a request, the seed field, and the form after "Изменить".
import { modelsOfKind, type CatalogModel } from "../../core/catalog";
import type { Attachment, MessageParams } from "../../core/types";
import { heroPictures, heroPromptLine, promptNames, type Hero } from "../heroes/heroes";
import type { StudioGeneration } from "../studioKit";

export type VideoMode = "text" | "frames" | "refs";

export interface VideoOptions {
  audio: boolean;
  aspect?: string;
  duration?: number;
  resolution?: string;
  mode?: string;
  camera?: string;
  seed?: string;
  negative?: string;
}

export interface VideoState {
  mode: VideoMode;
  atts: Attachment[];
  opts: VideoOptions;
}

export const PROMPT_MAX = 2500;
export const SEED_MAX_DIGITS = 9;

export const CAMERAS: [string, string][] = [
  ["", "Без движения"],
  ["push", "Наезд"],
  ["pull", "Отъезд"],
  ["orbit", "Облёт"],
  ["pan", "Панорама"],
  ["drone", "Дрон"],
  ["handheld", "С рук"],
  ["static", "Штатив"],
];

export const VIDEO_IDEAS = [
  "Дрон пролетает над осенним лесом на рассвете, туман в низинах",
  "Чашка кофе, пар поднимается, макросъёмка, мягкий свет из окна",
  "Неоновый Токио под дождём, камера едет вперёд по улице",
  "Кот в очках читает газету в кафе и поднимает взгляд на камеру",
  "Девушка на крыше говорит: «Завтра всё начнётся заново» - закат, ветер",
];

export const isPicture = (a: { type?: string }) => (a.type ?? "").startsWith("image/");

export function frameKinds(m: CatalogModel | undefined): string[] {
  return m?.media?.frames ?? (m?.media?.i2v ? ["first"] : []);
}

export const takesLastFrame = (m: CatalogModel | undefined) => frameKinds(m).includes("firstlast");
export const filmsByRefs = (m: CatalogModel | undefined) => frameKinds(m).includes("refs");
export const maxRefsOf = (m: CatalogModel | undefined) => m?.media?.maxRefs ?? 1;

/** The first catalogue video model that animates pictures. */
export const firstI2vModel = (): CatalogModel | undefined => modelsOfKind("video").find((m) => m.media?.i2v);

/** The durations offered: in refs mode only 8 s when the model says so. */
export function offeredDurations(m: CatalogModel | undefined, mode: VideoMode): number[] {
  const all = m?.media?.durations ?? [];
  if (mode === "refs" && (m?.media?.refsNote ?? "").includes("8 секунд")) return [8];
  return all;
}

const keep = <T>(value: T | undefined, list: readonly T[] | undefined): T | undefined =>
  list && list.length > 0 ? (value !== undefined && list.includes(value) ? value : list[0]) : undefined;

/** The form after a model change (also at start, after the one-time switch to an i2v model). */
export function forVideoModel(m: CatalogModel | undefined, s: VideoState): VideoState {
  const spec = m?.media;
  const opts: VideoOptions = { ...s.opts };
  opts.aspect = keep(opts.aspect, spec?.aspects);
  opts.resolution = keep(opts.resolution, spec?.resolutions);
  const modes = spec?.modes ?? [];
  opts.mode = modes.some((x) => x[0] === opts.mode) ? opts.mode : modes[0]?.[0];
  if (!spec?.seed) delete opts.seed;
  let { mode, atts } = s;
  if (spec?.i2v) {
    if (mode === "refs" && !filmsByRefs(m)) {
      mode = "frames";
      atts = atts.slice(0, 1);
    } else if (mode === "frames" && !takesLastFrame(m)) atts = atts.slice(0, 1);
  } else {
    atts = [];
    mode = "text";
  }
  opts.duration = keep(opts.duration, offeredDurations(m, mode));
  for (const k of ["aspect", "resolution", "mode", "duration"] as const)
    if (opts[k] === undefined) delete opts[k];
  return { mode, atts, opts };
}

/** The form after the user picks another input mode: the pictures go. */
export function withVideoMode(m: CatalogModel | undefined, s: VideoState, mode: VideoMode): VideoState {
  const offered = offeredDurations(m, mode);
  const opts = { ...s.opts };
  if (offered.length > 0 && (opts.duration === undefined || !offered.includes(opts.duration)))
    opts.duration = offered[0];
  return { mode, atts: [], opts };
}

/** The pictures a request sends. */
export function picturesToSend(m: CatalogModel | undefined, s: VideoState): Attachment[] {
  const pics = s.atts.filter(isPicture);
  if (s.mode === "text") return [];
  if (s.mode === "refs") return pics.slice(0, maxRefsOf(m));
  return pics.slice(0, takesLastFrame(m) ? 2 : 1);
}

/** The option record a generation sends. */
export function videoMedia(m: CatalogModel | undefined, s: VideoState): Record<string, unknown> {
  const spec = m?.media;
  const o = s.opts;
  const out: Record<string, unknown> = {};
  if (o.aspect !== undefined) out.aspect = o.aspect;
  if (o.duration !== undefined) out.duration = o.duration;
  if (o.resolution !== undefined) out.resolution = o.resolution;
  if (o.mode !== undefined) out.mode = o.mode;
  if (o.camera) out.camera = o.camera;
  const pics = picturesToSend(m, s);
  if (s.mode !== "text" && pics.length > 0)
    out.frames = s.mode === "refs" ? "refs" : pics.length >= 2 ? "firstlast" : "first";
  const negative = (o.negative ?? "").trim();
  if (negative) out.negative = negative;
  if (spec?.audio || spec?.audioToggle) out.audio = o.audio !== false;
  if (spec?.seed && o.seed) out.seed = Number(o.seed);
  return out;
}

/** Why the form cannot film yet (a toast), or null when it is ready. */
export function videoRefusal(s: VideoState, prompt: string): string | null {
  const pics = s.atts.filter(isPicture).length;
  if (s.mode === "refs" && pics === 0) return "Добавьте хотя бы один референс";
  if (s.mode === "frames" && pics === 0) return "Загрузите первый кадр";
  if (!prompt.trim()) return "Опишите, что происходит в кадре";
  return null;
}

/** The seed field keeps digits only, at most nine. */
export const seedDigits = (text: string): string => text.replace(/\D+/g, "").slice(0, SEED_MAX_DIGITS);

/** A random seed: a whole number below 1,000,000,000. */
export const randomSeed = (rand: () => number = Math.random): string =>
  String(Math.floor(rand() * 1_000_000_000));

/** The pictures after one more is added in a mode; `slot` 1 asks for the last frame. */
export function addPictures(
  m: CatalogModel | undefined,
  s: VideoState,
  added: Attachment[],
  slot: 0 | 1 = 0,
): VideoState {
  if (added.length === 0) return s;
  if (s.mode === "refs") return { ...s, atts: [...s.atts, ...added].slice(0, maxRefsOf(m)) };
  const pic = added[0];
  const mode: VideoMode = "frames";
  const hasFirst = s.mode === "frames" && s.atts.length > 0;
  if (slot === 1 && hasFirst && takesLastFrame(m)) return { ...s, mode, atts: [s.atts[0], pic] };
  return { ...s, mode, atts: hasFirst ? [pic, ...s.atts.slice(1)] : [pic] };
}

/** The form's fields when a card comes back with "Изменить". */
export function fromVideoGeneration(
  g: StudioGeneration,
  base: VideoOptions,
): VideoState & { prompt: string } {
  const p: MessageParams = g.q.params ?? {};
  const opts: VideoOptions = { ...base, audio: p.audio !== false };
  if (typeof p.aspect === "string") opts.aspect = p.aspect;
  if (typeof p.duration === "number") opts.duration = p.duration;
  if (typeof p.resolution === "string") opts.resolution = p.resolution;
  if (typeof p.mode === "string") opts.mode = p.mode;
  opts.camera = typeof p.camera === "string" ? p.camera : undefined;
  opts.negative = typeof p.negative === "string" ? p.negative : undefined;
  opts.seed =
    typeof p.seed === "number" || typeof p.seed === "string" ? seedDigits(String(p.seed)) : undefined;
  const atts = g.q.attachments ?? [];
  const mode: VideoMode = p.frames === "refs" ? "refs" : atts.length > 0 ? "frames" : "text";
  return { prompt: g.q.content, mode, atts, opts };
}

/** The pictures and the prompt after a character is picked, or the refusal to show. */
export function withVideoHero(
  m: CatalogModel | undefined,
  s: VideoState,
  prompt: string,
  hero: Hero,
): { state: VideoState; prompt: string } | { refusal: string } {
  if (!filmsByRefs(m)) {
    const able = modelsOfKind("video")
      .filter((x) => filmsByRefs(x))
      .slice(0, 3)
      .map((x) => x.name);
    return {
      refusal: `${m?.name ?? "Эта модель"} не снимает по референсам. С героем снимают: ${able.join(", ")}`,
    };
  }
  const limit = maxRefsOf(m);
  const own = new Set([...(hero.refs ?? []), ...(hero.sheet ? [hero.sheet] : [])]);
  const kept = s.mode === "refs" ? s.atts.filter((a) => !own.has(a.url)) : [];
  const added = heroPictures(hero, limit - kept.length);
  if (added.length === 0)
    return { refusal: `Места для фото больше нет - эта модель берёт до ${limit}. Уберите лишние референсы` };
  return {
    state: { ...s, mode: "refs", atts: [...kept, ...added] },
    prompt: promptNames(prompt, hero.name) ? prompt : heroPromptLine(hero) + "\n" + prompt,
  };
}
