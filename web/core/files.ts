// Files of this computer before upload: reading paths, the open-file dialog, files dropped on the
// window and the screen capture, all as `LocalFile` records.
import { showToast } from "./events";
import { inDesktop, invoke } from "./host/transport";
import type { LocalFile } from "./types";

export type { LocalFile };

/** Files larger than this are refused; larger than the lazy threshold, read by the native upload. */
export const uploadLimitMb = 200;
export const lazyThresholdMb = 5;

const MIB = 1024 * 1024;

const mimeTypes: Record<string, string> = {
  mov: "video/quicktime",
  mp4: "video/mp4",
  m4v: "video/x-m4v",
  mkv: "video/x-matroska",
  avi: "video/x-msvideo",
  "3gp": "video/3gpp",
  mpg: "video/mpeg",
  mpeg: "video/mpeg",
  mp3: "audio/mpeg",
  m4a: "audio/mp4",
  wav: "audio/wav",
  ogg: "audio/ogg",
  opus: "audio/ogg",
  aac: "audio/aac",
  webm: "audio/webm",
  flac: "audio/flac",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

/** The MIME type by the text after the last "." (lower-cased); "text/plain" for anything else. */
export function mimeForName(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return "text/plain";
  return mimeTypes[name.slice(dot + 1).toLowerCase()] ?? "text/plain";
}

/**
 * The name given to a file that came without one (a pasted screenshot, usually): "image" for a
 * picture, "file" otherwise, with the extension of its type when the type is known.
 */
export function unnamedFileName(type: string): string {
  const ext = Object.keys(mimeTypes).find((e) => mimeTypes[e] === type);
  return (type.startsWith("image/") ? "image" : "file") + (ext ? "." + ext : "");
}

/** The last component of a path, split on "\" and "/", or "file". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || "file";
}

function toast(text: string): void {
  showToast(text);
}

/** Reads local paths in order; refused and unreadable files become toasts and are left out. */
export async function readLocalFiles(
  paths: string[],
  limitMb: number = uploadLimitMb,
  { lazy = false }: { lazy?: boolean } = {},
): Promise<LocalFile[]> {
  const out: LocalFile[] = [];
  if (!inDesktop) return out;
  const fs = await import("./host/fs");
  for (const path of paths) {
    const name = fileNameOf(path);
    try {
      const info = await fs.stat(path);
      if (info.isDirectory) {
        toast(isFolder(name));
        continue;
      }
      if (info.size > limitMb * MIB) {
        toast(tooLarge(name, limitMb));
        continue;
      }
      const type = mimeForName(name);
      if (lazy && info.size > lazyThresholdMb * MIB) {
        out.push({ name, type, data: new Uint8Array(0), path, size: info.size });
        continue;
      }
      out.push({ name, type, data: await fs.readFile(path) });
    } catch {
      toast(`Не удалось прочитать «${name}»`);
    }
  }
  return out;
}

const tooLarge = (name: string, limitMb: number) =>
  `«${name}» больше ${limitMb} МБ - такой файл не загрузить`;
const isFolder = (name: string) => `«${name}» - папка. Перетащите или выберите сами файлы`;

/** A file of the page (chosen in a browser, pasted or dropped), and whether it is a folder. */
export interface PageFile {
  file: File;
  folder?: boolean;
}

/**
 * Reads files of the page in order, as `readLocalFiles` reads paths: a folder and a file over the
 * limit are refused with a toast before anything is read, an unreadable file becomes a toast, and a
 * file without a name gets `unnamedFileName`.
 */
export async function readPageFiles(
  files: Iterable<File | PageFile>,
  limitMb: number = uploadLimitMb,
): Promise<LocalFile[]> {
  const out: LocalFile[] = [];
  for (const item of files) {
    const { file, folder = false } = item instanceof File ? { file: item } : item;
    const name = file.name || unnamedFileName(file.type);
    if (folder) {
      toast(isFolder(name));
      continue;
    }
    if (file.size > limitMb * MIB) {
      toast(tooLarge(name, limitMb));
      continue;
    }
    try {
      out.push({
        name,
        type: file.type || mimeForName(name),
        data: new Uint8Array(await file.arrayBuffer()),
      });
    } catch {
      toast(`Не удалось прочитать «${name}»`);
    }
  }
  return out;
}

export type PickMode = "any" | "audio" | "picture";

const audioExtensions = ["mp3", "m4a", "wav", "ogg", "webm", "flac", "opus", "aac"];
const pictureExtensions = ["png", "jpg", "jpeg", "svg", "webp", "gif"];
const anyExtensions = [
  "png",
  "jpg",
  "jpeg",
  "webp",
  "gif",
  "mov",
  "mp4",
  "m4v",
  "webm",
  "mkv",
  "avi",
  "3gp",
  "mp3",
  "m4a",
  "wav",
  "ogg",
  "opus",
  "flac",
  "aac",
  "pdf",
  "docx",
  "xlsx",
  "txt",
  "md",
  "csv",
  "json",
  "js",
  "ts",
  "tsx",
  "py",
  "go",
  "html",
  "css",
  "sql",
  "yaml",
  "yml",
];

// The dialog's title, its filter's name and extensions; "audio" and "picture" take one file.
const pickDialogs: Record<PickMode, [string, string, string[]]> = {
  any: ["Прикрепить файлы", "Фото, видео, аудио, документы, код", anyExtensions],
  audio: ["Запись встречи", "Аудио", audioExtensions],
  picture: ["Выбрать картинку", "Картинки", pictureExtensions],
};

/** The open-file dialog; the chosen files read with `readLocalFiles`. Cancelled: an empty list. */
export async function pickFiles(
  mode: PickMode = "any",
  { lazy = false }: { lazy?: boolean } = {},
): Promise<LocalFile[]> {
  const single = mode !== "any";
  const [title, name, extensions] = pickDialogs[mode];
  if (!inDesktop) return pickInBrowser(single, extensions);
  const { openFiles } = await import("./host/dialog");
  const paths = await openFiles({ title, multiple: !single, filters: [{ name, extensions }] });
  if (paths.length === 0) return [];
  return single ? readLocalFiles(paths.slice(0, 1)) : readLocalFiles(paths, uploadLimitMb, { lazy });
}

function pickInBrowser(single: boolean, extensions: string[]): Promise<LocalFile[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = !single;
    input.accept = extensions.map((e) => "." + e).join(",");
    input.style.display = "none";
    let settled = false;
    const finish = async () => {
      if (settled) return;
      settled = true;
      input.remove();
      const out = await readPageFiles(Array.from(input.files ?? []));
      resolve(out);
    };
    input.addEventListener("change", () => void finish());
    input.addEventListener("cancel", () => void finish());
    document.body.appendChild(input);
    input.click();
  });
}

/** Whether a drag carries files: as files, or (a native drag in the desktop view) as file addresses. */
export function carriesFiles(data: DataTransfer | null | undefined): boolean {
  if (!data) return false;
  if (data.files?.length || data.types?.includes("Files")) return true;
  if (!data.types?.includes("text/uri-list")) return false;
  return data
    .getData("text/uri-list")
    .split(/\r?\n/)
    .some((line) => line.trim().toLowerCase().startsWith("file:"));
}

/**
 * The paths dropped on the current window (desktop only), as they are: nothing is read. Resolves
 * to the unsubscribe function.
 */
export async function onPathDrop(
  onPaths: (paths: string[]) => void,
  onDragging: (dragging: boolean) => void,
): Promise<() => void> {
  if (!inDesktop) return () => {};
  const { onDragDrop } = await import("./host/window");
  return onDragDrop((e) => {
    switch (e.type) {
      case "enter":
      case "over":
        onDragging(true);
        return;
      case "leave":
        onDragging(false);
        return;
      case "drop":
        onDragging(false);
        onPaths(e.paths);
        return;
      default: {
        const never: never = e;
        return never;
      }
    }
  });
}

/** Files dropped on the current window (desktop only), read; resolves to the unsubscribe function. */
export function onFileDrop(
  onFiles: (files: LocalFile[]) => void,
  onDragging: (dragging: boolean) => void,
  { lazy = false }: { lazy?: boolean } = {},
): Promise<() => void> {
  return onPathDrop((paths) => {
    void readLocalFiles(paths, uploadLimitMb, { lazy }).then((files) => {
      if (files.length > 0) onFiles(files);
    });
  }, onDragging);
}

const two = (n: number) => String(n).padStart(2, "0");

/** "snimok-05-03-2026-0914.png" for the given local time. */
export function snapshotName(d: Date): string {
  return `snimok-${two(d.getDate())}-${two(d.getMonth() + 1)}-${d.getFullYear()}-${two(d.getHours())}${two(d.getMinutes())}.png`;
}

/** Runs the system's screen capture; null when nothing was captured (or in a browser). */
export async function screenshotCapture(now: () => Date = () => new Date()): Promise<LocalFile | null> {
  if (!inDesktop) return null;
  const path = await invoke<unknown>("screenshot_capture");
  if (typeof path !== "string" || !path) return null;
  const [file] = await readLocalFiles([path]);
  if (!file) return null;
  return { ...file, type: "image/png", name: snapshotName(now()) };
}
