// The model catalogue: the built-in models and topics, the models the service adds at start, and the
// lookups and option keys the screens use.
import { sendPageEvent } from "../events";
import { api } from "../service/api";
import { record } from "../service/read";
import { cacheGet, cacheSet } from "../state/cache";
import { setNoticeModels } from "../state/pending";
import { imageModels } from "./data/image";
import { musicModels } from "./data/music";
import { textModels } from "./data/text";
import { builtInTopics } from "./data/topics";
import { videoModels } from "./data/video";
import { voiceModels } from "./data/voice";
import type { CatalogModel, CatalogTopic, ModelAction, ModelKind, MusicInput } from "./types";

export type * from "./types";

export const autoModelId = "auto";

export const kindLabels: Record<ModelKind, string> = {
  text: "Тексты",
  image: "Картинки",
  video: "Видео",
  music: "Музыка",
  voice: "Озвучка",
};

export const modelKinds: ModelKind[] = ["text", "image", "video", "music", "voice"];

/** The kinds opened in the studio. */
export const mediaKinds: ModelKind[] = ["image", "video", "music", "voice"];

export const musicInputLabels: Record<MusicInput, { label: string; hint: string }> = {
  cover: { label: "Кавер", hint: "Перепеть ваш трек в новом стиле" },
  extend: { label: "Продолжить", hint: "Дописать продолжение вашего трека" },
  vocals: { label: "Добавить вокал", hint: "Спеть текст поверх вашего минуса" },
  instrumental: { label: "Добавить музыку", hint: "Аранжировка под ваш вокал" },
};

export const APP_CATALOG_KEY = "app_catalog";

const builtInModels: CatalogModel[] = [
  ...textModels,
  ...imageModels,
  ...videoModels,
  ...musicModels,
  ...voiceModels,
];

/** The live catalogue: built-in models first, then those appended from the service. */
export const modelCatalog: { models: CatalogModel[]; topics: CatalogTopic[] } = {
  models: [...builtInModels],
  topics: builtInTopics,
};

// Without a prototype, so that ids such as "constructor" are not taken for known models.
export const modelsById: Record<string, CatalogModel | undefined> = Object.create(null);
for (const m of builtInModels) modelsById[m.id] = m;
// The notices of finished generations name the model.
setNoticeModels((id) => modelsById[id]);

const builtInIds = new Set(builtInModels.map((m) => m.id));
const appendedIds: string[] = [];

export function modelsOfKind(kind: ModelKind): CatalogModel[] {
  return modelCatalog.models.filter((m) => m.kind === kind);
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

/** Whether a model from the service has the fields the pages rely on. */
export function isValidModel(v: unknown): v is CatalogModel {
  if (!isObject(v)) return false;
  const m = v as Record<string, unknown>;
  return (
    typeof m.id === "string" &&
    typeof m.name === "string" &&
    modelKinds.includes(m.kind as ModelKind) &&
    typeof m.bucket === "string" &&
    typeof m.weight === "number" &&
    typeof m.letter === "string" &&
    typeof m.color === "string" &&
    Array.isArray(m.caps) &&
    (m.kind === "text" || isObject(m.media))
  );
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
/** Stands in for a service colour that is not "#RRGGBB", which is never put into a style. */
export const FALLBACK_COLOR = "#8A8F98";

const safeColor = (c: unknown): string => (typeof c === "string" && HEX_COLOR.test(c) ? c : FALLBACK_COLOR);

function adopt(m: CatalogModel): CatalogModel {
  const copy: CatalogModel = {
    ...m,
    blurb: typeof m.blurb === "string" ? m.blurb : "",
    vendor: typeof m.vendor === "string" ? m.vendor : "",
    popular: Boolean(m.popular),
    color: safeColor(m.color),
  };
  const skin = m.media?.skin;
  if (copy.media && isObject(skin)) {
    copy.media = { ...copy.media, skin: { ...skin, c1: safeColor(skin.c1), c2: safeColor(skin.c2) } };
  }
  return copy;
}

/** Appends the valid models of a service list that the catalogue does not know yet. */
export function appendModels(list: unknown): number {
  if (!Array.isArray(list)) return 0;
  let added = 0;
  for (const entry of list) {
    if (!isValidModel(entry) || modelsById[entry.id]) continue;
    const m = adopt(entry);
    modelCatalog.models.push(m);
    modelsById[m.id] = m;
    appendedIds.push(m.id);
    added++;
  }
  if (added > 0) sendPageEvent("catalog-updated", [...appendedIds]);
  return added;
}

/**
 * Appends the models cached from an earlier start, then those of the service's current catalogue, and
 * caches the service's additions. Failures leave the catalogue as it is.
 */
export async function syncCatalog(): Promise<void> {
  try {
    appendModels(await cacheGet(APP_CATALOG_KEY));
  } catch {
    // A cache that cannot be read counts as empty.
  }
  try {
    const models = record(await api("/api/app/catalog")).models;
    if (!Array.isArray(models) || models.length === 0) return;
    appendModels(models);
    const seen = new Set<string>();
    const extra = models.filter((m): m is CatalogModel => {
      if (!isValidModel(m) || builtInIds.has(m.id) || seen.has(m.id)) return false;
      seen.add(m.id);
      return true;
    });
    await cacheSet(APP_CATALOG_KEY, extra);
  } catch {
    // Offline or a malformed reply: the built-in catalogue stays in force.
  }
}

export interface OptionChoice {
  duration?: number | string;
  resolution?: string;
  count?: number;
  /** false: without sound. */
  audio?: boolean;
}

/** The key of `media.prices` for a choice of options: "duration|resolution|count|sound". */
export function optionKey(model: CatalogModel, options: OptionChoice = {}): string {
  const media = model.media;
  const duration = options.duration ?? media?.durations?.[0] ?? "";
  const resolution = options.resolution ?? media?.resolutions?.[0] ?? "";
  const count = model.kind === "image" ? (options.count ?? 1) : "";
  const sound = media?.audio ? (options.audio === false ? "n" : "a") : "";
  return `${duration}|${resolution}|${count}|${sound}`;
}

/** A finished result that follow-up actions may apply to. */
export interface ActionSource {
  /** The service's id of the generation that produced the result. */
  task?: string | null;
  res?: string | null;
  sound?: boolean;
  /** The result's audio address (music results). */
  audio?: string | null;
}

const soundMark = (source: ActionSource) => (source.sound === false ? "n" : "a");

export function availableActions(model: CatalogModel, source: ActionSource): ModelAction[] {
  const actions = model.media?.actions;
  if (!actions || !source.task) return [];
  if (model.kind === "music" && !source.audio) return [];
  const res = source.res ?? "";
  const sound = soundMark(source);
  return actions.filter((a) =>
    Object.keys(a.prices ?? {}).some((key) => {
      const parts = key.split("|");
      return parts[0] === res && parts[3] === sound;
    }),
  );
}

export function actionKeyExists(
  action: ModelAction,
  source: ActionSource,
  length?: number | string,
  target?: string,
): boolean {
  const len = length ?? action.lens?.[0] ?? "";
  const to = target ?? action.tos?.[action.tos.length - 1] ?? "";
  const key = `${source.res ?? ""}|${len}|${to}|${soundMark(source)}`;
  return Object.hasOwn(action.prices ?? {}, key);
}
