// The versions of a site: every finished answer that carries files, every manual edit and every
// restore. The files of a version are the project files as of its message.
import { extractFencedFiles, projectFiles, type ProjectFile, type ProjectMessage } from "../projectFiles";

export interface SiteVersion {
  /** Index of the assistant message in the chat's message list. */
  idx: number;
  id: string;
  at: number;
  /** The distinct paths of its fenced files, in block order. */
  files: string[];
  label: string;
  /** Made by hand (a manual edit or a restore). */
  manual: boolean;
}

/** The prefix of the user messages that the service stores for manual edits and restores. */
export const MANUAL_MARK = "✎ ";

export interface VersionMessage extends ProjectMessage {
  created_at?: number;
}

/** The versions in chat order (the panel shows them newest first). */
export function siteVersions(messages: ReadonlyArray<VersionMessage>): SiteVersion[] {
  const out: SiteVersion[] = [];
  messages.forEach((m, idx) => {
    if (m.role !== "assistant" || m.status !== "done") return;
    const files = [...new Set(extractFencedFiles(m.content ?? "").map((f) => f.path))];
    if (files.length === 0) return;
    let question: VersionMessage | undefined;
    for (let k = idx - 1; k >= 0; k--) {
      if (messages[k].role === "user") {
        question = messages[k];
        break;
      }
    }
    const text = question?.content ?? "";
    const manual = text.startsWith(MANUAL_MARK);
    const label =
      (manual ? text.slice(MANUAL_MARK.length) : text).replace(/^Правка вручную:\s*/, "").trim() ||
      "Первая версия";
    out.push({
      idx,
      id: m.id,
      at: m.created_at ?? 0,
      files,
      label: Array.from(label).slice(0, 90).join(""),
      manual,
    });
  });
  return out;
}

/** The files of the site as of message `idx` (inclusive). */
export function filesAsOf(messages: ReadonlyArray<ProjectMessage>, idx: number): Map<string, ProjectFile> {
  return projectFiles(messages.slice(0, idx + 1)).files;
}

/**
 * What restoring version `idx` sends: its files whose text differs from the latest text of the same
 * path. Files that only the current site has stay untouched.
 */
export function restoreList(
  messages: ReadonlyArray<ProjectMessage>,
  idx: number,
): Array<{ path: string; content: string }> {
  const latest = projectFiles(messages).files;
  const out: Array<{ path: string; content: string }> = [];
  for (const f of filesAsOf(messages, idx).values()) {
    if (latest.get(f.path)?.content !== f.content) out.push({ path: f.path, content: f.content });
  }
  return out;
}

const whenFormat = new Intl.DateTimeFormat("ru-RU", {
  day: "numeric",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

/** Day, short month name, hours and minutes in Russian: "5 мар., 14:07". */
export function versionTime(at: number): string {
  return whenFormat.format(new Date(at));
}
