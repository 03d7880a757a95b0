// The director's rules without a screen: its video models and how each shows a character, the
// options a new film starts from, scene lengths against what a model really shoots, "@name"
// mentions in the idea, and the texts of a film's states.
import { modelsOfKind, type CatalogModel } from "../../core/catalog";
import { SAFE_CHAT_ID } from "../studioKit";
import { formatSeconds, jobStageText, pluralForm, TOOL_VOICE_MODELS } from "../toolText";

export type HeroMode = "refs" | "keyframe" | "none";
export type FilmFormat = "9:16" | "16:9" | "1:1";

/** A character of the film as the options carry it. */
export interface CastMember {
  id: string;
  name: string;
  refs: string[];
  note: string;
  look: string;
  voice: unknown;
}

export interface DirectorOptions {
  idea: string;
  duration: number;
  format: FilmFormat;
  style: string;
  voiceover: boolean;
  music: boolean;
  subs: boolean;
  subStyle: string;
  subMode: string;
  subPos: string;
  caps: boolean;
  model: string;
  resolution: string | null;
  voiceModel: string;
  voice: string | null;
  myVoice: string | null;
  continuity: boolean;
  lipsync: boolean;
  brand: boolean;
  cast: CastMember[] | null;
  hero: { refs: string[]; note: string } | null;
  myHero: string | null;
}

export interface DirectorScene {
  dur: number;
  camera: string;
  visual: string;
  text: string;
  voice: string;
  hero: boolean;
  who: number[];
  speaker: number | null;
}

export interface DirectorScript {
  title: string;
  music: string;
  scenes: DirectorScene[];
}

export interface DirectorJob {
  id: string;
  name: string;
  status: "draft" | "queued" | "running" | "cancelling" | "done" | "error";
  stage?: string;
  progress?: number;
  eta?: number | null;
  error?: string;
  duration?: number;
  created_at: number;
  opts?: Partial<DirectorOptions> | null;
  script?: DirectorScript | null;
  scenes?: { st: string; url?: string | null; poster?: string | null; error?: string }[];
  redo?: number[] | null;
  redoMode?: string | null;
  quote?: { total?: number } | null;
  result?: {
    video?: string;
    poster?: string;
    duration?: number;
    noVoice?: number[];
    backupVoice?: number[];
    partial?: number;
  } | null;
}

export const MAX_CAST = 3;
export const MAX_SCENES = 15;
export const MIN_IDEA = 8;
export const SAVE_MS = 400;

/** The director's video models, in the order they are offered. */
export const DIRECTOR_MODEL_IDS = [
  "grok-imagine-1.5",
  "seedance-2-mini",
  "hailuo-h3-turbo",
  "veo-3.1-lite",
  "kling-3-turbo",
  "kling-4-flash",
  "wan-3",
  "seedance-2",
];

export const CAMERA_MOVES: readonly (readonly [string, string])[] = [
  ["", "Без движения"],
  ["static", "Штатив"],
  ["push", "Наезд"],
  ["pull", "Отъезд"],
  ["pan", "Панорама"],
  ["orbit", "Облёт"],
  ["drone", "Дрон"],
  ["handheld", "С рук"],
];

export const STYLE_SUGGESTIONS = [
  "Кино, тёплый свет",
  "Реклама продукта, чистый фон",
  "Документальный, живая камера",
  "3D-мультфильм",
  "Аниме",
  "Минимализм, пастельные цвета",
];

export const FORMATS: readonly (readonly [FilmFormat, string])[] = [
  ["9:16", "9:16 Reels"],
  ["16:9", "16:9 YouTube"],
  ["1:1", "1:1"],
];

export interface DirectorModel {
  id: string;
  name: string;
  aspects: string[];
  resolutions: string[];
  durations: number[];
  i2v: boolean;
  show: HeroMode;
}

/** How a model shows a given character: by reference pictures, by a drawn first frame, or not. */
export function heroModeOf(m: CatalogModel): HeroMode {
  const media = m.media;
  if (!media) return "none";
  if (media.frames?.includes("refs") && !media.refsNote && (media.maxRefs ?? 0) >= 1) return "refs";
  return media.i2v ? "keyframe" : "none";
}

/** The director's models that the catalogue has as video models, in the director's order. */
export function directorModels(models: CatalogModel[] = modelsOfKind("video")): DirectorModel[] {
  const byId = new Map(models.filter((m) => m.kind === "video").map((m) => [m.id, m]));
  return DIRECTOR_MODEL_IDS.flatMap((id) => {
    const m = byId.get(id);
    if (!m) return [];
    return [
      {
        id,
        name: m.name,
        aspects: m.media?.aspects ?? [],
        resolutions: m.media?.resolutions ?? [],
        durations: [...(m.media?.durations ?? [])].sort((a, b) => a - b),
        i2v: !!m.media?.i2v,
        show: heroModeOf(m),
      },
    ];
  });
}

/** The model to keep for a format: the current one when it has that aspect, else the first that has. */
export function modelForFormat(models: DirectorModel[], current: string, format: string): string {
  const m = models.find((x) => x.id === current);
  if (m && m.aspects.includes(format)) return current;
  return models.find((x) => x.aspects.includes(format))?.id ?? current;
}

/** The resolution shown as chosen: the chosen one, else "720p" when the model has it, else its first. */
export function shownResolution(m: DirectorModel | undefined, chosen: string | null): string | null {
  if (!m) return chosen;
  if (chosen && m.resolutions.includes(chosen)) return chosen;
  return m.resolutions.includes("720p") ? "720p" : (m.resolutions[0] ?? null);
}

export interface VoiceModelChoice {
  id: string;
  voices: { id: string }[];
}

/** The speech models the director offers: those of the video tools that the catalogue has. */
export function narratorModels(models: CatalogModel[] = modelsOfKind("voice")): VoiceModelChoice[] {
  const byId = new Map(models.map((m) => [m.id, m]));
  return TOOL_VOICE_MODELS.flatMap((id) => {
    const m = byId.get(id);
    return m ? [{ id, voices: m.media?.voices ?? [] }] : [];
  });
}

/**
 * The options of a new film. The narrator is the first speech model on offer ("elevenlabs-turbo"
 * when the catalogue has it) with that model's first voice, so the two always belong together.
 */
export function defaultOptions(
  models: DirectorModel[] = directorModels(),
  voices: VoiceModelChoice[] = narratorModels(),
): DirectorOptions {
  const narrator = voices[0];
  return {
    idea: "",
    duration: 30,
    format: "9:16",
    style: "",
    voiceover: true,
    music: true,
    subs: true,
    subStyle: "classic",
    subMode: "word",
    subPos: "bottom",
    caps: false,
    model: models[0]?.id ?? DIRECTOR_MODEL_IDS[0],
    resolution: null,
    voiceModel: narrator?.id ?? TOOL_VOICE_MODELS[0],
    voice: narrator?.voices[0]?.id ?? null,
    myVoice: null,
    continuity: false,
    lipsync: false,
    brand: true,
    cast: null,
    hero: null,
    myHero: null,
  };
}

/** The form's values for an opened film: its own options over the current ones, the cast cleared. */
export function openedOptions(
  current: DirectorOptions,
  jobOpts: Partial<DirectorOptions> | null | undefined,
) {
  return {
    ...current,
    cast: null,
    hero: null,
    myHero: null,
    myVoice: null,
    lipsync: false,
    subPos: "bottom",
    ...(jobOpts ?? {}),
  } as DirectorOptions;
}

// ---- lengths -----------------------------------------------------------------------------------

/** "6,5 с", "6 с". */
export const secondsLabel = (v: number) => String(v).replace(".", ",") + " с";

/** The lengths a scene may have: 4 to 10 s in halves, up to the model's longest duration. */
export function lengthChoices(durations: number[]): number[] {
  const top = Math.min(10, durations.length ? Math.max(...durations) : 10);
  const out: number[] = [];
  for (let v = 4; v <= top; v += 0.5) out.push(v);
  return out.length ? out : [4];
}

/** What the model really shoots for a length: its shortest duration not below it. */
export function shotSeconds(v: number, durations: number[]): number | null {
  return [...durations].sort((a, b) => a - b).find((d) => d >= v) ?? null;
}

/** "6,5 с - снимаем 8 с" when the model shoots another length, else "6,5 с". */
export function lengthLabel(v: number, durations: number[]): string {
  const shot = shotSeconds(v, durations);
  return secondsLabel(v) + (shot !== null && shot !== v ? ` - снимаем ${secondsLabel(shot)}` : "");
}

// ---- cast and mentions -------------------------------------------------------------------------

const norm = (s: string) => s.toLowerCase().replace(/ё/g, "е");
const WORD_CHAR = /[\p{L}\p{N}]/u;

/** Whether the idea mentions "@name", not followed by a letter or digit; case and ё/е aside. */
export function mentions(idea: string, name: string): boolean {
  if (!name.trim()) return false;
  const text = norm(idea);
  const needle = "@" + norm(name.trim());
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
    const next = text.slice(at + needle.length).match(/^./su)?.[0];
    if (!next || !WORD_CHAR.test(next)) return true;
  }
  return false;
}

export interface SavedCharacter {
  id: string;
  name: string;
  refs?: string[];
  sheet?: string | null;
  note?: string;
  look?: string;
  voice?: unknown;
}

/** A saved character as a cast member: its pictures with the sheet first. */
export function castMember(h: SavedCharacter): CastMember {
  const refs = h.refs ?? [];
  return {
    id: h.id,
    name: h.name,
    refs: h.sheet ? [h.sheet, ...refs.filter((r) => r !== h.sheet)] : refs,
    note: "",
    look: h.look ?? "",
    voice: h.voice ?? null,
  };
}

/** The options with this cast: `hero` and `myHero` follow its first member. */
export function withCast(opts: DirectorOptions, cast: CastMember[]): DirectorOptions {
  const first = cast[0];
  return {
    ...opts,
    cast: cast.length ? cast : null,
    hero: first ? { refs: first.refs, note: first.note } : null,
    myHero: first ? first.id : null,
  };
}

/** The cast with a character added (unless there or full) or, when present, removed. */
export function toggleCast(cast: CastMember[], h: SavedCharacter): CastMember[] {
  if (cast.some((c) => c.id === h.id)) return cast.filter((c) => c.id !== h.id);
  return cast.length < MAX_CAST ? [...cast, castMember(h)] : cast;
}

/** The cast with the saved characters the idea mentions added, up to 3 in all. */
export function castWithMentions(cast: CastMember[], idea: string, saved: SavedCharacter[]): CastMember[] {
  if (!idea.includes("@")) return cast;
  let out = cast;
  for (const h of saved) {
    if (out.length >= MAX_CAST) break;
    if (!out.some((c) => c.id === h.id) && mentions(idea, h.name)) out = [...out, castMember(h)];
  }
  return out;
}

/** How many characters the film has: its cast, else one unsaved character, else none. */
export const characterCount = (o: DirectorOptions) => (o.cast?.length ? o.cast.length : o.hero ? 1 : 0);

// ---- scenes ------------------------------------------------------------------------------------

/** A scene with a cast member toggled in or out of the frame; out also ends their line. */
export function toggleWho(s: DirectorScene, k: number): DirectorScene {
  const who = s.who.includes(k) ? s.who.filter((x) => x !== k) : [...s.who, k].sort((a, b) => a - b);
  return { ...s, who, hero: who.length > 0, speaker: who.includes(s.speaker ?? -1) ? s.speaker : null };
}

/** A scene whose line is spoken by a cast member (in the frame then) or by the narrator (null). */
export function withSpeaker(s: DirectorScene, k: number | null): DirectorScene {
  if (k === null) return { ...s, speaker: null };
  const who = s.who.includes(k) ? s.who : [...s.who, k].sort((a, b) => a - b);
  return { ...s, who, hero: true, speaker: k };
}

/** The scene "Сцена" appends: 6 s, the first cast member (or the single character) in the frame. */
export function newScene(o: DirectorOptions): DirectorScene {
  const cast = !!o.cast?.length;
  return {
    dur: 6,
    camera: "",
    visual: "",
    text: "",
    voice: "",
    hero: cast || !!o.hero,
    who: cast ? [0] : [],
    speaker: null,
  };
}

export function scenesWord(n: number): string {
  return pluralForm(n, "сцена", "сцены", "сцен");
}

/** "6 сцен · около 36,0 с · правьте всё, что нужно". */
export function scriptSummary(n: number, seconds: number): string {
  return `${n} ${scenesWord(n)} · около ${formatSeconds(seconds)} · правьте всё, что нужно`;
}

/** The fields of a scene that an edit changed, for a reshoot's patch. */
export function scenePatch(before: DirectorScene, after: DirectorScene): Partial<DirectorScene> {
  const out: Partial<DirectorScene> = {};
  if (before.visual !== after.visual) out.visual = after.visual;
  if (before.text !== after.text) out.text = after.text;
  if (before.voice !== after.voice) out.voice = after.voice;
  if (before.hero !== after.hero) out.hero = after.hero;
  return out;
}

// ---- film states -------------------------------------------------------------------------------

export function isFilmRunning(job: Pick<DirectorJob, "status"> | null | undefined): boolean {
  const s = job?.status;
  return s === "queued" || s === "running" || s === "cancelling";
}

/** The bold line of a running film. */
export function runningLine(job: DirectorJob): string {
  if (job.status === "cancelling") return "Останавливаю…";
  const stage = jobStageText("director", job.stage);
  if (job.redo && job.redo.length) {
    return `${job.redoMode === "voice" ? "Переозвучка" : "Пересъёмка"}: ${stage ? stage.toLowerCase() : "в работе"}`;
  }
  return stage ?? "В работе";
}

const CANCELLED = "Отменено";

export function failedTitle(error: string | undefined): string {
  return (error ?? "").startsWith(CANCELLED) ? "Съёмка отменена" : "Не получилось";
}

/** The failure's text without a leading "Отменено" and its full stop. */
export function failedText(error: string | undefined): string {
  const e = error ?? "";
  if (e === CANCELLED) return "";
  return e.startsWith(CANCELLED) ? e.slice(CANCELLED.length).replace(/^\.?\s*/, "") : e;
}

const joined = (nums: number[]) => nums.join(", ");

/** "В сценах 2, 4 нет голоса". */
export const noVoiceTitle = (nums: number[]) =>
  `В ${nums.length === 1 ? "сцене" : "сценах"} ${joined(nums)} нет голоса`;

/** "Переозвучить сцены 2, 4". */
export const revoiceMissingLabel = (nums: number[]) =>
  `Переозвучить ${nums.length === 1 ? "сцену" : "сцены"} ${joined(nums)}`;

export const backupVoiceText = (nums: number[]) =>
  `Часть реплик озвучена запасным голосом: ${nums.length === 1 ? "сцена" : "сцены"} ${joined(nums)}`;

/** "2 сцены не снялись - ролик собран без них. Переснимите ниже." */
export function partialText(n: number): string {
  return `${n} ${pluralForm(n, "сцена не снялась", "сцены не снялись", "сцен не снялись")} - ролик собран без ${n === 1 ? "неё" : "них"}. Переснимите ниже.`;
}

/** The state part of a film's row in the list. */
export function filmStateText(job: DirectorJob): string {
  if (job.status === "done") return formatSeconds(job.result?.duration ?? job.duration ?? 0);
  if (job.status === "draft") return "сценарий";
  if (job.status === "error") return (job.error ?? "").startsWith(CANCELLED) ? "отменено" : "ошибка";
  return `${jobStageText("director", job.stage) ?? "в работе"} · ${Math.round(job.progress ?? 0)}%`;
}

/** The service path of a film, or null for an id that must not go into a path. */
export function filmPath(id: string): string | null {
  return SAFE_CHAT_ID.test(id) ? "/api/tools/director/" + encodeURIComponent(id) : null;
}
