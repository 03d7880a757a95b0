// What the studio's forms share and compute without a screen: the kinds with their colours and
// default models, the choice of model at start, the pairing of questions and answers, the accent
// colours of a form, the capability chips of a model, file names of results and the aspect glyph.
import { kindLabels, modelsById, modelsOfKind, type CatalogModel } from "../core/catalog";
import type { ChatMessage, ChatSummary } from "../core/types";
import { inkOn } from "../core/ui/ink";
import { ruNumber } from "./toolText";

export type StudioKind = "image" | "music" | "voice" | "video";

export const STUDIO_KINDS: StudioKind[] = ["image", "music", "voice", "video"];

/** Start data of a form; every field optional. */
export interface StudioSeed {
  model?: string;
  prompt?: string;
  atts?: import("../core/types").Attachment[];
  hero?: string;
}

export const DEFAULT_MODELS: Record<StudioKind, string> = {
  image: "nano-banana-2-lite",
  video: "veo-3.1-lite",
  music: "suno",
  voice: "gemini-tts",
};

export const KIND_COLORS: Record<StudioKind, string> = {
  image: "#E0559E",
  video: "#F0612E",
  music: "#8B5CF6",
  voice: "#0EA5A4",
};

export const KIND_SECOND_COLORS: Record<StudioKind, string> = {
  image: "#8B5CF6",
  video: "#E0559E",
  music: "#3E86F5",
  voice: "#3E86F5",
};

export const kindName = (kind: StudioKind): string => kindLabels[kind];

export const MODEL_KEY_PREFIX = "st_model_";

/** A chat id that may go into a service path as it is; anything else opens a fresh session. */
export const SAFE_CHAT_ID = /^[A-Za-z0-9_-]{1,80}$/;

export function safeChatId(id: unknown): string | null {
  return typeof id === "string" && SAFE_CHAT_ID.test(id) ? id : null;
}

const isPhoto = (m: CatalogModel | undefined) => !!m?.media?.photo;

function catalogModelOf(kind: StudioKind, id: string | null | undefined): CatalogModel | undefined {
  if (!id) return undefined;
  const m = modelsById[id];
  return m && m.kind === kind ? m : undefined;
}

function storedModel(kind: StudioKind): string | null {
  try {
    return localStorage.getItem(MODEL_KEY_PREFIX + kind);
  } catch {
    return null;
  }
}

/** Stores the model last chosen in a kind's form; photo models are never stored. */
export function rememberModel(kind: StudioKind, id: string): void {
  if (isPhoto(modelsById[id])) return;
  try {
    localStorage.setItem(MODEL_KEY_PREFIX + kind, id);
  } catch {
    // A full page storage keeps the earlier choice.
  }
}

/**
 * The model a form starts with: the seed's, the stored one (a catalogue model of this kind that is
 * no photo model), the open session's, the kind's default; when that is no catalogue model of this
 * kind, the kind's first catalogue model.
 */
export function startModelId(
  kind: StudioKind,
  seedModel: string | null | undefined,
  sessionModel?: string | null,
) {
  const stored = storedModel(kind);
  const storedOk = catalogModelOf(kind, stored) && !isPhoto(modelsById[stored!]) ? stored : null;
  const known = sessionModel && modelsById[sessionModel] ? sessionModel : null;
  const id = seedModel || storedOk || known || DEFAULT_MODELS[kind];
  if (catalogModelOf(kind, id)) return id;
  return modelsOfKind(kind)[0]?.id ?? DEFAULT_MODELS[kind];
}

/** The studio's sessions of a kind: chats that are no code or site chats, by a model of this kind. */
export function sessionsOf(kind: StudioKind, chats: readonly ChatSummary[]): ChatSummary[] {
  return chats.filter((c) => c.kind !== "code" && c.kind !== "site" && modelsById[c.model_id]?.kind === kind);
}

// ---- generations -------------------------------------------------------------------------------

export interface StudioGeneration {
  q: ChatMessage;
  a: ChatMessage;
}

/**
 * Pairs every answer with its question: the user message named by its `group_id`, else the user
 * message before it; an answer before any question is left out. Newest first.
 */
export const NO_RESULT_TEXT = "Нет результата";

export function pairGenerations(messages: readonly ChatMessage[]): StudioGeneration[] {
  const questions = new Map<string, ChatMessage>();
  const out: StudioGeneration[] = [];
  let current: ChatMessage | null = null;
  for (const m of messages) {
    if (m.role === "user") {
      current = m;
      questions.set(m.id, m);
      continue;
    }
    const q = (m.group_id ? questions.get(m.group_id) : undefined) ?? current;
    // A finished answer with nothing to show would wait for ever on its card: it says so instead.
    const a =
      m.status === "done" && (m.media ?? []).length === 0
        ? { ...m, status: "error" as const, error: NO_RESULT_TEXT }
        : m;
    if (q) out.push({ q, a });
  }
  return out.reverse();
}

// ---- accent colours ----------------------------------------------------------------------------

const HEX = /^#[0-9a-fA-F]{6}$/;

function channels(c: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16) / 255) as [number, number, number];
}

/** A colour too grey or too dark to lead a form, or one that is no "#RRGGBB". */
export function isDull(c: string | null | undefined): boolean {
  if (typeof c !== "string" || !HEX.test(c)) return true;
  const ch = channels(c);
  const max = Math.max(...ch);
  return max - Math.min(...ch) < 0.18 || max < 0.2;
}

export interface StudioAccent {
  acc: string;
  acc2: string;
  ink: string;
}

export function studioAccent(kind: StudioKind, model: CatalogModel | null | undefined): StudioAccent {
  const skin = model?.media?.skin;
  const color = model?.color;
  const kindColor = KIND_COLORS[kind];
  let acc = skin?.c1 || color || "";
  if (isDull(acc)) acc = !isDull(color) ? color! : kindColor;
  let acc2 = skin?.c2 || color || "";
  if (isDull(acc2)) acc2 = acc === kindColor ? KIND_SECOND_COLORS[kind] : kindColor;
  return { acc, acc2, ink: inkOn(acc) };
}

// ---- capability chips --------------------------------------------------------------------------

/** What a model can do, in a few words each: at most 9, without repeats. */
export function capabilityChips(model: CatalogModel | null | undefined): string[] {
  const spec = model?.media;
  if (!model || !spec) return [];
  const chips: string[] = [];
  const add = (cond: unknown, text: string) => {
    if (cond) chips.push(text);
  };
  switch (model.kind) {
    case "video": {
      const durations = spec.durations ?? [];
      add(durations.length > 0, `До ${Math.max(...durations)} секунд`);
      const res = spec.resolutions ?? [];
      add(res.length > 0, res[res.length - 1]);
      add(
        spec.audio || spec.audioToggle || (spec.resolution ?? "").toLowerCase().includes("звук"),
        "Звук и речь",
      );
      const frames = spec.frames ?? [];
      if (frames.includes("firstlast")) chips.push("Первый и последний кадр");
      else add(spec.i2v, "Оживить фото");
      add(frames.includes("refs"), `До ${spec.maxRefs} референсов`);
      const modes = spec.modes ?? [];
      add(modes.length > 0, "Режимы: " + modes.map((m) => m[1].toLowerCase()).join(", "));
      break;
    }
    case "music": {
      const versions = spec.versions ?? [];
      add(versions.length > 0, "Версии " + versions.map((v) => v[1]).join(", "));
      const inputs = spec.inputs ?? [];
      add(inputs.includes("cover"), "Кавер на свой трек");
      add(inputs.includes("vocals"), "Вокал к минусу");
      add(spec.advanced, "Голос, длина, исключить стили");
      add(spec.lyrics === "required", "Поёт ваш текст");
      add(spec.instrumental, "Инструментал");
      break;
    }
    case "voice": {
      const voices = spec.voices ?? [];
      add(voices.length > 0, `${voices.length} голосов`);
      add(true, `До ${ruNumber(spec.maxChars ?? DEFAULT_MAX_CHARS)} символов`);
      add(spec.emotion, "Эмоции");
      add(spec.styleNote, "Подача голоса словами");
      add(spec.stability, "Стабильность");
      add(spec.speed, "Скорость");
      break;
    }
    default:
      break;
  }
  for (const a of spec.actions ?? []) chips.push(a.label);
  if (model.kind === "image") {
    add(spec.refs && !spec.photo, "Фото-референсы");
    add((spec.maxImages ?? 1) > 1, `До ${spec.maxImages} вариантов`);
    add((spec.resolutions ?? []).length > 0, (spec.resolutions ?? []).join(" / "));
    add(spec.negative, "Негативный промпт");
    add(spec.mask, "Замена области по маске");
  }
  return [...new Set(chips)].slice(0, 9);
}

/** The text limit of a voice model without its own. */
export const DEFAULT_MAX_CHARS = 5000;

// ---- results -----------------------------------------------------------------------------------

/** The name a result is saved and opened under. */
export function mediaFileName(
  title: string | null | undefined,
  url: string,
  type: string,
  now: () => number = Date.now,
): string {
  const base = Array.from((title || "qelt-" + now()).replace(/[\\/:*?"<>|\n]/g, ""))
    .slice(0, 60)
    .join("")
    .trim();
  const path = url.split("?")[0].toLowerCase();
  const ext =
    type === "video" ? ".mp4" : type === "audio" ? (path.endsWith(".wav") ? ".wav" : ".mp3") : ".png";
  return base + ext;
}

/**
 * The box of an aspect text "w:h": the longer side 13 px, the shorter scaled to the ratio and at
 * least 5 px; null for a text that is not two positive numbers.
 */
export function aspectBox(aspect: string): { width: number; height: number } | null {
  const m = /^\s*(\d+(?:\.\d+)?)\s*:\s*(\d+(?:\.\d+)?)\s*$/.exec(aspect);
  if (!m) return null;
  const w = Number(m[1]);
  const h = Number(m[2]);
  if (!(w > 0 && h > 0)) return null;
  const side = (short: number, long: number) => Math.max(5, Math.round((13 * short) / long));
  return w >= h ? { width: 13, height: side(h, w) } : { width: side(w, h), height: 13 };
}

/** The Slider's value text: two decimals with a decimal comma. */
export const sliderValue = (v: number): string => v.toFixed(2).replace(".", ",");

/** hash = hash × 31 + character code over the text, as a signed 32-bit value, then its absolute value. */
export function textHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h);
}

/**
 * The colour of a round letter badge: its hue from the id's hash, muted, and dark enough that its
 * white letter reads at 4.5:1 whatever the hue (4.65 at the lightest, yellow).
 */
export function badgeColor(id: string): string {
  return `hsl(${textHash(id) % 360}, 26%, 37%)`;
}
