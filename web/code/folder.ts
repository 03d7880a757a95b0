// A code project's link with the user's own code: reading a local folder or a repository into the
// project (the service stores the files and hands them back as attachments), and writing the
// project's files back into the linked folder. Paths come from the model, so every write goes
// through the path rules and never through a link.
import { userText } from "../core/text/errors";
import { invoke } from "../core/host/transport";
import { mkdir, readDir, readTextFile, stat, writeTextFile } from "../core/host/fs";
import { api } from "../core/service/api";
import { checked, list, num, optional, readReply, shape, str } from "../core/service/read";
import type { Attachment } from "../core/types";
import { folderName } from "./project";

export const SCAN_MAX_FILES = 300;
export const SCAN_MAX_BYTES = 200_000;

const SKIP_DIRS = new Set([
  "node_modules",
  ".git",
  "dist",
  "build",
  "out",
  ".next",
  ".nuxt",
  "vendor",
  "target",
  "__pycache__",
  ".venv",
  "venv",
  "coverage",
  ".idea",
  ".vscode",
  "Pods",
  "DerivedData",
  ".gradle",
]);

const SKIP_ENDINGS = ["package-lock.json", "yarn.lock", "pnpm-lock.yaml", ".min.js", ".min.css", ".map"];

const CODE_EXTENSIONS = new Set(
  (
    "txt md mdx json jsonc xml html htm css scss sass less js jsx mjs cjs ts tsx vue svelte astro py go rs " +
    "java kt kts swift c h cpp hpp cc cs php rb sql graphql gql prisma proto yaml yml toml ini cfg conf sh " +
    "bash zsh ps1 bat gradle properties dart lua r scala ex exs erl hs clj tf dockerfile"
  ).split(" "),
);

const CODE_NAMES = new Set(["dockerfile", "makefile", "procfile", ".gitignore", ".editorconfig", "readme"]);

/** Whether a file of this name is read into a project: a code extension or a known name, not a lock or build file. */
export function isCodeFileName(name: string): boolean {
  const lower = name.toLowerCase();
  if (SKIP_ENDINGS.some((end) => lower.endsWith(end))) return false;
  if (CODE_NAMES.has(lower) || lower.endsWith("env.example")) return true;
  const dot = lower.lastIndexOf(".");
  return dot >= 0 && CODE_EXTENSIONS.has(lower.slice(dot + 1));
}

export interface ScannedFile {
  path: string;
  text: string;
}

/**
 * The code files of a folder, depth-first in locale order of names: at most 300 files of at most
 * 200,000 bytes each, skipping build and dependency folders. Links are not followed. A file that
 * cannot be read is left out; a folder that cannot be listed fails the scan.
 */
export async function scanProjectFolder(root: string): Promise<ScannedFile[]> {
  const out: ScannedFile[] = [];
  const walk = async (dir: string, prefix: string): Promise<void> => {
    const entries = [...(await readDir(dir))].sort((a, b) => a.name.localeCompare(b.name));
    for (const entry of entries) {
      if (out.length >= SCAN_MAX_FILES) return;
      if (entry.isSymlink) continue;
      const full = dir + "/" + entry.name;
      const rel = prefix + entry.name;
      if (entry.isDirectory) {
        if (!SKIP_DIRS.has(entry.name)) await walk(full, rel + "/");
        continue;
      }
      if (!entry.isFile || !isCodeFileName(entry.name)) continue;
      try {
        if ((await stat(full)).size > SCAN_MAX_BYTES) continue;
        out.push({ path: rel, text: await readTextFile(full) });
      } catch {
        // a file that cannot be read stays out of the project
      }
    }
  };
  await walk(trimFolder(root), "");
  return out;
}

// ---- paths and write-back ------------------------------------------------------------------------

const RESERVED = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;

/**
 * The segments of a project path that may be written inside a folder, or null: no absolute path,
 * no "..", no drive letter or stream (":"), none of the characters Windows refuses, no name ending
 * in a dot or a blank; on Windows no reserved device name either.
 */
export function safeRelativePath(path: string, windows = false): string[] | null {
  if (!path || path.startsWith("/") || path.startsWith("\\") || path.includes("\0")) return null;
  const segments = path.split(/[/\\]+/).filter((s) => s !== "" && s !== ".");
  if (segments.length === 0) return null;
  for (const s of segments) {
    if (s === ".." || /[:<>"|?*]/.test(s) || /[. ]$/.test(s)) return null;
    if ([...s].some((c) => c.charCodeAt(0) < 32)) return null;
    if (windows && RESERVED.test(s)) return null;
  }
  return segments;
}

/** A folder path without trailing separators. */
const trimFolder = (folder: string) => folder.replace(/[/\\]+$/, "") || folder.slice(0, 1);

/**
 * Whether a path is a link or anything else that cannot be told apart from one. A link to nothing
 * cannot be looked at through it, so a path that does not answer counts as free only when its
 * folder's listing does not name it either (a missing folder names nothing).
 */
async function isLink(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isSymlink;
  } catch {
    // looked up in the listing below
  }
  const cut = path.lastIndexOf("/");
  const name = path.slice(cut + 1);
  try {
    return (await readDir(path.slice(0, cut) || "/")).some((e) => e.name === name);
  } catch {
    return false;
  }
}

/**
 * Writes the texts into the folder. Refused paths, and targets that are links or lie under a
 * linked folder, are skipped silently; a failed write stops the rest with its error (earlier files
 * stay written). Returns the project paths written.
 */
export async function writeBackToFolder(
  folder: string,
  files: ReadonlyArray<readonly [string, string]>,
  windows = false,
): Promise<string[]> {
  const base = trimFolder(folder);
  const written: string[] = [];
  for (const [path, text] of files) {
    const segments = safeRelativePath(path, windows);
    if (!segments) continue;
    const target = base + "/" + segments.join("/");
    const inside = windows
      ? target.toLowerCase().startsWith(base.toLowerCase() + "/")
      : target.startsWith(base + "/");
    if (!inside) continue;
    let linked = false;
    for (let i = 1; i <= segments.length && !linked; i++)
      linked = await isLink(base + "/" + segments.slice(0, i).join("/"));
    if (linked) continue;
    if (segments.length > 1) {
      try {
        await mkdir(base + "/" + segments.slice(0, -1).join("/"), true);
      } catch {
        // the write below reports a folder that is really missing
      }
    }
    await writeTextFile(target, text);
    written.push(path);
  }
  return written;
}

/** The question before a confirmed write-back. */
export function writeBackQuestion(folder: string, paths: ReadonlyArray<string>, newCount: number): string {
  const name = folderName(folder);
  const n = paths.length;
  const head =
    "Записать в папку «" +
    name +
    "» " +
    n +
    " " +
    (n === 1 ? "файл" : "файлов") +
    (newCount > 0 ? " (новых: " + newCount + ")" : "") +
    "?";
  const list = paths.slice(0, 15).map((p) => "• " + p);
  if (n > 15) list.push("…");
  return head + "\n\n" + list.join("\n") + "\n\nТекущие версии на диске будут заменены.";
}

// ---- import --------------------------------------------------------------------------------------

export const GITHUB_HOST = "github.com";

/** The label of a repository address: without the scheme and the GitHub host, and without a trailing "/". */
export function repoLabel(url: string): string {
  const host = GITHUB_HOST.replace(/\./g, "\\.");
  return url.replace(new RegExp("^https?://" + host + "/", "i"), "").replace(/\/$/, "");
}

export interface ImportReply {
  attachments?: Attachment[];
  skipped?: number;
}

export interface ImportResult {
  attachments: Attachment[];
  message: string;
  /** The linked folder of a folder import, with the texts read from it. */
  folder: { path: string; disk: Record<string, string> } | null;
}

export type ImportStep = { kind: "say"; text: string } | { kind: "done"; result: ImportResult };

function importMessage(label: string, reply: ImportReply, attachments: Attachment[]): string {
  const skipped = Number(reply.skipped) || 0;
  return (
    label +
    ": " +
    attachments.length +
    " файлов" +
    (skipped > 0 ? ", пропущено " + skipped + " (сборка, зависимости, не код)" : "")
  );
}

// The service's import reply: the files as attachments (read where they are shown) and how many it
// left out.
const readImport = (reply: unknown): ImportReply =>
  readReply(
    reply,
    shape({
      attachments: optional(list(checked<Attachment>({ url: str })), []),
      skipped: optional(num, 0),
    }),
  );

const projectAttachments = (reply: ImportReply): Attachment[] =>
  (reply.attachments ?? []).map((a) => ({ ...a, project: true }));

/**
 * A repository read by the service. The token goes only into this request's body: it is never
 * stored, cached or logged.
 */
export async function importRepository(url: string, token: string | null): Promise<ImportResult> {
  const address = url.trim();
  const secret = token?.trim() ?? "";
  const reply = readImport(
    await api("/api/code/import", { body: secret ? { url: address, token: secret } : { url: address } }),
  );
  const attachments = projectAttachments(reply);
  return { attachments, message: importMessage(repoLabel(address), reply, attachments), folder: null };
}

/** Edited texts stored as the project's files: the attachments that now stand for them. */
export async function importDrafts(files: { path: string; text: string }[]): Promise<Attachment[]> {
  return projectAttachments(readImport(await api("/api/code/import", { body: { files } })));
}

/** The folder the user picks, granted to the page's file access; null when the pick was dismissed. */
export const pickProjectFolder = () => invoke<string | null>("project_folder_pick");

/**
 * A picked folder read and stored as project files; the folder becomes the project's linked folder
 * with the imported texts as its disk snapshot. A text says what stopped the import.
 */
export async function importFolder(path: string): Promise<ImportResult | string> {
  let files: ScannedFile[];
  try {
    files = await scanProjectFolder(path);
  } catch (e) {
    return "Не удалось прочитать папку: " + userText(e);
  }
  if (files.length === 0) return "В папке не нашлось файлов с кодом";
  const reply = readImport(await api("/api/code/import", { body: { files } }));
  const attachments = projectAttachments(reply);
  const disk: Record<string, string> = {};
  for (const a of attachments) if (typeof a.text === "string") disk[a.name] = a.text;
  return {
    attachments,
    message: importMessage(folderName(path) || "Папка", reply, attachments),
    folder: { path, disk },
  };
}

export const STUDY_PROMPT =
  "Изучи проект: как он устроен, что за что отвечает и что улучшить в первую очередь.";
export const BROWSER_FOLDER_TEXT = "Открыть папку можно в приложении Квелт для компьютера";
