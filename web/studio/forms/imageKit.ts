// The image form's rules without a screen: its two model families, what the options and the
// attachments become on a model change, which dropped files it takes, what a picked character
// adds, when the form is ready and what it sends.
import { modelsOfKind, type CatalogModel } from "../../core/catalog";
import type { LocalFile } from "../../core/files";
import type { Attachment } from "../../core/types";
import { heroPictures, heroPromptLine, promptNames, type Hero } from "../heroes/heroes";

export const MAX_REFS = 4;

export const PHOTO_NAMES: Record<string, string> = {
  "recraft-upscale": "Улучшить качество",
  "remove-bg": "Убрать фон",
  "ideogram-edit": "Заменить фрагмент",
};

export const IMAGE_IDEAS = [
  "Кот-астронавт в стиле советского плаката",
  "Логотип кофейни «Зерно», бежевые тона, минимализм",
  "Обложка трека: ночной город, неон, дождь",
  "Портрет девушки в стиле масляной живописи",
  "Иконки для приложения о путешествиях, единый стиль",
];

export const NOT_A_PICTURE_TEXT = "Нужна картинка: JPG, PNG или WebP";
export const NO_ROOM_TEXT = "Места для фото больше нет - модель берёт до 4 референсов. Уберите лишние";

export const isPhotoModel = (m: CatalogModel | undefined): boolean => !!m?.media?.photo;
export const isRefModel = (m: CatalogModel | undefined): boolean => !!m?.media?.refs && !m?.media?.photo;

export const drawingModels = (): CatalogModel[] => modelsOfKind("image").filter((m) => !isPhotoModel(m));
export const photoModels = (): CatalogModel[] => modelsOfKind("image").filter(isPhotoModel);

export const photoName = (m: CatalogModel | undefined): string => (m ? (PHOTO_NAMES[m.id] ?? m.name) : "");

export interface ImageOptions {
  aspect?: string;
  resolution?: string;
  count: number;
  negative: string;
  mask?: string;
}

export const isImage = (a: Attachment): boolean => typeof a.type === "string" && a.type.startsWith("image/");

/** The options on a new model: kept where it offers them, else its first; the mask cleared. */
export function optionsForModel(o: ImageOptions, m: CatalogModel | undefined): ImageOptions {
  const spec = m?.media;
  const aspects = spec?.aspects ?? [];
  const resolutions = spec?.resolutions ?? [];
  const keep = (v: string | undefined, list: string[]) => (v && list.includes(v) ? v : list[0]);
  const next: ImageOptions = {
    count: Math.min(o.count || 1, spec?.maxImages ?? 1),
    negative: o.negative,
  };
  const aspect = keep(o.aspect, aspects);
  const resolution = keep(o.resolution, resolutions);
  if (aspect) next.aspect = aspect;
  if (resolution) next.resolution = resolution;
  return next;
}

/** The attachments on a new model: a photo model keeps the first, a reference model all, others none. */
export function attachmentsForModel(atts: Attachment[], m: CatalogModel | undefined): Attachment[] {
  if (isPhotoModel(m)) return atts.slice(0, 1);
  if (m?.media?.refs) return atts;
  return [];
}

/** The option record sent with a generation. */
export function imageMedia(o: ImageOptions): Record<string, unknown> {
  const out: Record<string, unknown> = { count: o.count };
  if (o.aspect) out.aspect = o.aspect;
  if (o.resolution) out.resolution = o.resolution;
  const negative = o.negative.trim();
  if (negative) out.negative = negative;
  if (o.mask) out.mask = o.mask;
  return out;
}

/** The options of a stored question, its mask cleared ("Изменить"). */
export function optionsOfParams(params: Record<string, unknown> | null | undefined): ImageOptions {
  const p = params ?? {};
  const o: ImageOptions = {
    count: typeof p.count === "number" && p.count > 0 ? p.count : 1,
    negative: typeof p.negative === "string" ? p.negative : "",
  };
  if (typeof p.aspect === "string") o.aspect = p.aspect;
  if (typeof p.resolution === "string") o.resolution = p.resolution;
  return o;
}

/**
 * Which of the given files the form takes for the model: a refusal text when it takes none, else
 * the pictures to upload (one for a photo model, up to what still fits for a reference model).
 */
export function picturesToTake(
  files: LocalFile[],
  m: CatalogModel | undefined,
  attached: number,
): { refusal: string } | { take: LocalFile[] } {
  const pictures = files.filter((f) => typeof f.type === "string" && f.type.startsWith("image/"));
  if (files.length > 0 && pictures.length === 0) return { refusal: NOT_A_PICTURE_TEXT };
  if (!isPhotoModel(m) && !m?.media?.refs)
    return { refusal: `${m?.name ?? "Эта модель"} рисует только по тексту - выберите модель с референсами` };
  if (isPhotoModel(m)) return { take: pictures.slice(0, 1) };
  return { take: pictures.slice(0, Math.max(0, MAX_REFS - attached)) };
}

/** The attachments after an upload: a photo model's photo replaced, references appended up to 4. */
export function withUploaded(
  atts: Attachment[],
  added: Attachment[],
  m: CatalogModel | undefined,
): Attachment[] {
  if (added.length === 0) return atts;
  if (isPhotoModel(m)) return added.slice(0, 1);
  return [...atts, ...added].slice(0, MAX_REFS);
}

/**
 * A picked character: the other attachments kept, its pictures added as far as they fit under 4,
 * and its line put before the prompt unless the prompt names it already.
 */
export function withHero(
  atts: Attachment[],
  prompt: string,
  hero: Hero,
): { atts: Attachment[]; prompt: string; noRoom: boolean } {
  const own = new Set([...(hero.refs ?? []), ...(hero.sheet ? [hero.sheet] : [])]);
  const kept = atts.filter((a) => !own.has(a.url));
  const room = MAX_REFS - kept.length;
  const added = heroPictures(hero, room);
  const next = promptNames(prompt, hero.name) ? prompt : heroPromptLine(hero) + "\n" + prompt;
  return { atts: [...kept, ...added], prompt: next, noRoom: added.length === 0 };
}

export interface Readiness {
  busy: boolean;
  prompt: string;
  atts: Attachment[];
  mask?: string;
  model: CatalogModel | undefined;
}

/** What the form still misses, as the toast says it; null when it can be sent. */
export function imageRefusal({ prompt, atts, mask, model }: Readiness): string | null {
  const spec = model?.media;
  if (spec?.photo === "required" && !atts.some(isImage)) return "Загрузите фото";
  if (spec?.mask === "required" && !mask) return "Выделите область, которую нужно заменить";
  if (!spec?.noPrompt && !prompt.trim()) return "Опишите картинку";
  return null;
}

export const isReady = (r: Readiness): boolean => !r.busy && imageRefusal(r) === null;

/** The CSS aspect ratio of a tile: "16 / 9" for "16:9", square without a usable aspect. */
export function tileRatio(aspect: unknown): string {
  const m = typeof aspect === "string" ? /^\s*(\d+(?:\.\d+)?)\s*:\s*(\d+(?:\.\d+)?)\s*$/.exec(aspect) : null;
  if (!m || !(Number(m[1]) > 0 && Number(m[2]) > 0)) return "1 / 1";
  return `${m[1]} / ${m[2]}`;
}
