// The code project's own state beside the chat: the texts the user saved for the model (drafts),
// the edits not saved yet, the snapshot of the linked folder, and the marks the tree shows. The
// chat's messages say what the files are (web/sites); everything here is kept in the page
// storage per project, under the chat id or "new" before the chat has one.
import { readStorage, writeStorage } from "../core/ui/prefs";
import { projectFiles, type ProjectFile, type ProjectFiles, type ProjectMessage } from "../sites";
import type { Attachment, ChatMessage } from "../core/types";

export type TextMap = Record<string, string>;

export const ROOT_PREFIX = "qelt_root_";
export const DISK_PREFIX = "qelt_disk_";
export const DRAFTS_PREFIX = "qelt_drafts_";

/** The storage name of a project: its chat id, or "new" before the chat exists. */
export const projectKey = (chatId: string | null): string => chatId ?? "new";

/** A stored map of path -> text; anything unreadable is an empty map. */
export function readTextMap(key: string): TextMap {
  try {
    const value: unknown = JSON.parse(readStorage(key) ?? "{}");
    if (!value || typeof value !== "object" || Array.isArray(value)) return {};
    const out: TextMap = {};
    for (const [path, text] of Object.entries(value)) if (typeof text === "string") out[path] = text;
    return out;
  } catch {
    return {};
  }
}

export function writeTextMap(key: string, map: TextMap): void {
  writeStorage(key, JSON.stringify(map));
}

function removeStorage(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // storage that cannot be used keeps nothing to remove
  }
}

/**
 * A new project just got its chat id: its folder link, disk snapshot and drafts move from the "new"
 * keys to the chat's own, and the "new" keys are cleared so that the next new project starts
 * unlinked and empty. Idempotent: with no "new" keys left it does nothing.
 */
export function adoptNewProject(chatId: string): void {
  for (const prefix of [ROOT_PREFIX, DISK_PREFIX, DRAFTS_PREFIX]) {
    const value = readStorage(prefix + "new");
    if (value === null) continue;
    writeStorage(prefix + chatId, value);
    removeStorage(prefix + "new");
  }
  removeStorage(NEW_OWNER);
}

/** Which new project the "new" keys belong to: this run of the program and the project's instance. */
const NEW_OWNER = "qelt_new_project";
const RUN = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 8);

/**
 * A new project opens under `instanceKey`. The "new" keys that another new project left behind (one
 * linked to a folder and never sent, or one of an earlier run) are dropped, so that a fresh project
 * starts unlinked and empty; the same new project opened again keeps its own.
 */
export function claimNewProject(instanceKey: string): void {
  const me = RUN + ":" + instanceKey;
  const owner = readStorage(NEW_OWNER);
  if (owner === me) return;
  if (owner !== null)
    for (const prefix of [ROOT_PREFIX, DISK_PREFIX, DRAFTS_PREFIX]) removeStorage(prefix + "new");
  writeStorage(NEW_OWNER, me);
}

/** The linked folder of a project, or null. */
export function readRoot(chatId: string | null): string | null {
  const value = readStorage(ROOT_PREFIX + projectKey(chatId));
  return value ? value : null;
}

/** The last segment of a folder path, split at "/" or "\". */
export function folderName(path: string): string {
  return (
    path
      .split(/[/\\]+/)
      .filter(Boolean)
      .pop() ?? ""
  );
}

/**
 * The project's files: the chat's messages, then one user message with the composer's waiting
 * attachments that carry a text, except those that only carry a draft to the model.
 */
export function filesOfProject(
  msgs: ReadonlyArray<ChatMessage>,
  atts: ReadonlyArray<Attachment>,
  drafts: TextMap,
): ProjectFiles {
  const waiting = atts.filter((a) => typeof a.text === "string" && !(a.name in drafts));
  const list: ProjectMessage[] = msgs.map((m) => ({
    id: m.id,
    role: m.role === "user" ? "user" : "assistant",
    status: m.status,
    content: m.content ?? "",
    attachments: m.attachments,
  }));
  if (waiting.length > 0) list.push({ id: "composer", role: "user", content: "", attachments: waiting });
  return projectFiles(list);
}

/** The id of the newest finished answer, or null. */
export function newestAnswerId(msgs: ReadonlyArray<ChatMessage>): string | null {
  for (let i = msgs.length - 1; i >= 0; i--) {
    if (msgs[i].role === "assistant" && msgs[i].status === "done") return msgs[i].id;
  }
  return null;
}

export interface Texts {
  files: ReadonlyMap<string, ProjectFile>;
  drafts: TextMap;
  unsaved: TextMap;
}

/** The text of a path: its unsaved edit, else its draft, else its latest content, else "". */
export function textOf(t: Texts, path: string): string {
  return t.unsaved[path] ?? t.drafts[path] ?? t.files.get(path)?.content ?? "";
}

/** Every path of the project: the files and the drafts, sorted. */
export function projectPaths(files: ReadonlyMap<string, ProjectFile>, drafts: TextMap): string[] {
  const all = new Set([...files.keys(), ...Object.keys(drafts)]);
  return [...all].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** The paths whose draft (else latest content) exists and differs from the folder's snapshot. */
export function diskChanges(paths: ReadonlyArray<string>, t: Texts, disk: TextMap): string[] {
  return paths.filter((path) => {
    const text = t.drafts[path] ?? t.files.get(path)?.content;
    return text !== undefined && text !== disk[path];
  });
}

export type PathMark = "dirty" | "draft" | "updated" | null;

export function markOf(t: Texts, path: string, newestAnswer: string | null): PathMark {
  const edit = t.unsaved[path];
  if (edit !== undefined && edit !== (t.drafts[path] ?? t.files.get(path)?.content ?? "")) return "dirty";
  if (path in t.drafts) return "draft";
  if (newestAnswer && t.files.get(path)?.msgId === newestAnswer) return "updated";
  return null;
}

export const MARKS: Record<Exclude<PathMark, null>, { text: string; title: string }> = {
  dirty: { text: "●", title: "Не сохранено" },
  draft: { text: "M", title: "Сохранено, уйдёт модели" },
  updated: { text: "U", title: "Изменён последним ответом" },
};

/** Drafts without those that equal their file's latest content. */
export function withoutSettled(
  drafts: TextMap,
  files: ReadonlyMap<string, ProjectFile>,
  msgs: ReadonlyArray<Pick<ChatMessage, "role" | "attachments">> = [],
): TextMap {
  // The newest question carried the draft: the chat has it, even when the answer that came in the
  // same update already changed the file again.
  let question: Pick<ChatMessage, "attachments"> | undefined;
  for (let i = msgs.length - 1; i >= 0 && !question; i--) if (msgs[i].role === "user") question = msgs[i];
  const carried = new Map((question?.attachments ?? []).map((a) => [a.name, a.text]));
  const out: TextMap = {};
  for (const [path, text] of Object.entries(drafts))
    if (files.get(path)?.content !== text && carried.get(path) !== text) out[path] = text;
  return out;
}

export interface SavePlan {
  /** The saved paths, or none: nothing to save. */
  saved: string[];
  drafts: TextMap;
  unsaved: TextMap;
  /** The saved texts that stay drafts, to send to the service. */
  send: TextMap;
}

/**
 * Saving: the active file's unsaved edit (with no active file, every unsaved edit) joins the drafts;
 * drafts equal to their file's latest content go away.
 */
export function planSave(t: Texts, active: string | null): SavePlan {
  const picked = active === null ? Object.keys(t.unsaved) : active in t.unsaved ? [active] : [];
  if (picked.length === 0) return { saved: [], drafts: t.drafts, unsaved: t.unsaved, send: {} };
  const merged: TextMap = { ...t.drafts };
  for (const path of picked) merged[path] = t.unsaved[path];
  const drafts = withoutSettled(merged, t.files);
  const unsaved = { ...t.unsaved };
  for (const path of picked) delete unsaved[path];
  const send: TextMap = {};
  for (const path of picked) if (path in drafts) send[path] = drafts[path];
  return { saved: picked, drafts, unsaved, send };
}

/** The previous and current versions of a file under review, or null when it has only one. */
export function reviewPair(
  history: ReadonlyMap<string, ProjectFile[]>,
  path: string,
): { before: ProjectFile; after: ProjectFile } | null {
  const list = history.get(path);
  if (!list || list.length < 2) return null;
  return { before: list[list.length - 2], after: list[list.length - 1] };
}

/** The paths that an answer wrote, in the order the project's paths first appeared. */
export function pathsOfAnswer(history: ReadonlyMap<string, ProjectFile[]>, answerId: string): ProjectFile[] {
  const out: ProjectFile[] = [];
  for (const list of history.values()) {
    const entry = list.find((f) => f.msgId === answerId);
    if (entry) out.push(entry);
  }
  return out;
}

/** The file to open when nothing says which: an index.html, main.* or app.*, else the first path. */
export function defaultPath(paths: ReadonlyArray<string>): string | null {
  const main = paths.find((p) => /^(index\.html|(main|app)\.[^./]+)$/i.test(p.split("/").pop() ?? ""));
  return main ?? paths[0] ?? null;
}

/** The attachments after the service stored drafts: same names replaced, the new ones appended. */
export function mergeAttachments(
  old: ReadonlyArray<Attachment>,
  incoming: ReadonlyArray<Attachment>,
): Attachment[] {
  const names = new Set(incoming.map((a) => a.name));
  return [...old.filter((a) => !names.has(a.name)), ...incoming];
}
