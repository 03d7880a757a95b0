// The photo solver's data: which photos count, how they are shrunk before sending, the runs the
// service keeps, and the texts shown for them.
import { api } from "../../core/service/api";
import { RU_MONTHS_SHORT } from "../../core/text/dates";
import type { LocalFile } from "../../core/files";
import { checked, list, optional, readReply, shape, str } from "../../core/service/read";

export const MAX_PHOTOS = 3;
export const MAX_SIDE = 1600;
export const JPEG_QUALITY = 0.86;
export const MAX_TEXT = 4000;

export const PHOTO_TYPES = new Set([
  "image/png",
  "image/jpeg",
  "image/jpg",
  "image/webp",
  "image/gif",
  "image/heic",
  "image/heif",
]);

export const NOT_A_PHOTO_TEXT = "Нужна картинка: фото или скриншот задачи";
export const TOO_MANY_TEXT = "Не больше трёх фото";
export const UNREADABLE_TEXT = "Не удалось прочитать фото - попробуйте JPG или PNG";

export type Mode = "solve" | "check";
export type Force = "auto" | "fast" | "strong";
export type Subject = "math" | "physics" | "chemistry" | "other";

export interface Run {
  id: string;
  mode: Mode;
  subject?: Subject | string;
  problem?: string;
  solution?: string;
  answer?: string | null;
  simple?: string | null;
  model_id?: string;
  hard?: boolean;
  why?: string | null;
  created_at?: number;
}

export const SUBJECTS: Record<string, string> = {
  math: "Математика",
  physics: "Физика",
  chemistry: "Химия",
  other: "Задача",
};

export const subjectHeading = (subject: unknown): string =>
  (typeof subject === "string" && SUBJECTS[subject]) || "Задача";

/** The size a photo is drawn at: its longer side at most 1600 pixels, never enlarged. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

export const isPhoto = (file: { type: string }): boolean => PHOTO_TYPES.has(file.type.toLowerCase());

/** Decodes one photo and re-encodes it shrunk, on white, as a JPEG data URL; throws when it cannot be read. */
export async function photoToJpeg(file: LocalFile): Promise<string> {
  const blob = new Blob([file.data as BlobPart], { type: file.type });
  const image = await createImageBitmap(blob);
  try {
    const { width, height } = scaledSize(image.width, image.height);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext("2d");
    if (!g) throw new Error("no canvas");
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, width, height);
    g.drawImage(image, 0, 0, width, height);
    return canvas.toDataURL("image/jpeg", JPEG_QUALITY);
  } finally {
    image.close();
  }
}

export type PhotoBatch = { photos: string[] } | { toast: string };

/**
 * The photos after adding `files` to `have`: only photo types count, as many as there is room
 * for; one undecodable photo keeps the whole batch out.
 */
export async function addPhotos(
  have: readonly string[],
  files: readonly LocalFile[],
  encode: (file: LocalFile) => Promise<string> = photoToJpeg,
): Promise<PhotoBatch> {
  const counted = files.filter(isPhoto);
  if (counted.length === 0) return { toast: NOT_A_PHOTO_TEXT };
  if (have.length >= MAX_PHOTOS) return { toast: TOO_MANY_TEXT };
  const taken = counted.slice(0, MAX_PHOTOS - have.length);
  let encoded: string[];
  try {
    encoded = await Promise.all(taken.map(encode));
  } catch {
    return { toast: UNREADABLE_TEXT };
  }
  return { photos: [...have, ...encoded].slice(0, MAX_PHOTOS) };
}

/**
 * The view's photo batches in the order they came: each batch is added to the photos the batches
 * before it left, so two batches picked or dropped close together never overwrite each other.
 */
export class PhotoBatches {
  private photos: string[] = [];
  private queue: Promise<void> = Promise.resolve();

  constructor(
    private readonly show: (photos: string[]) => void,
    private readonly toast: (text: string) => void,
    private readonly encode: (file: LocalFile) => Promise<string> = photoToJpeg,
  ) {}

  /** The photos shown now (the view's own changes: removing one, clearing after a send). */
  set(photos: string[]): void {
    this.photos = photos;
    this.show(photos);
  }

  add(files: readonly LocalFile[]): Promise<void> {
    if (files.length === 0) return this.queue;
    this.queue = this.queue.then(async () => {
      const outcome = await addPhotos(this.photos, files, this.encode);
      if ("toast" in outcome) this.toast(outcome.toast);
      else this.set(outcome.photos);
    });
    return this.queue;
  }
}

/** A text without "$" signs, cut to `max` characters with "…" when longer. */
export function plainCut(text: string | null | undefined, max: number): string {
  const chars = Array.from((text ?? "").replace(/\$/g, "").trim());
  return chars.length > max ? chars.slice(0, max).join("") + "…" : chars.join("");
}

/** What "Копировать" copies: the solution, and the answer after a blank line when there is one. */
export const copyText = (run: Run): string =>
  (run.solution ?? "") + (run.answer ? "\n\nОтвет: " + run.answer : "");

export const resultHeading = (run: Run): string =>
  run.mode === "check" ? "Проверка решения" : subjectHeading(run.subject) + " - решение";

export function recentLine(run: Run): string {
  const kind = run.mode === "check" ? "Проверка" : subjectHeading(run.subject);
  const answer = run.answer ? " · ответ: " + plainCut(run.answer, 60) : "";
  const d = new Date(typeof run.created_at === "number" ? run.created_at : Number.NaN);
  const date = Number.isNaN(d.getTime()) ? "" : ` · ${d.getDate()} ${RU_MONTHS_SHORT[d.getMonth()]}`;
  return kind + answer + date;
}

/** The main button's rule: nothing busy, and a photo (or, to solve, five characters of text). */
export function canSend(mode: Mode, photos: number, text: string, busy: boolean): boolean {
  if (busy) return false;
  return mode === "check" ? photos > 0 : photos > 0 || text.trim().length >= 5;
}

// A run is keyed by its id and shown by its mode; its other fields are read where they are shown.
const run = checked<Run>({ id: str, mode: str });

export async function loadRuns(): Promise<Run[]> {
  return readReply(await api("/api/tools/solve"), shape({ runs: optional(list(run), []) })).runs;
}

export async function openRun(id: string): Promise<Run> {
  return readReply(await api("/api/tools/solve?run=" + encodeURIComponent(id)), shape({ run })).run;
}

export async function postSolve(body: Record<string, unknown>): Promise<Run> {
  return readReply(await api("/api/tools/solve", { method: "POST", body }), shape({ run })).run;
}
