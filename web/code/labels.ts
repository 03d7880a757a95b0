// The small texts of the code workspace: file badges, the label of code sent to the assistant, the
// age of a project in the history and the archive's file name.

export interface Badge {
  text: string;
  /** The colour's name: --file-badge-<kind> on the program's surfaces, --code-badge-<kind> on the editor's. */
  kind: string;
}

const GREY = "other";
const BADGES: Record<string, Badge> = {
  ts: { text: "TS", kind: "ts" },
  tsx: { text: "TS", kind: "ts" },
  js: { text: "JS", kind: "js" },
  jsx: { text: "JS", kind: "js" },
  mjs: { text: "JS", kind: "js" },
  py: { text: "PY", kind: "py" },
  html: { text: "<>", kind: "html" },
  htm: { text: "<>", kind: GREY },
  css: { text: "#", kind: "css" },
  scss: { text: "#", kind: "scss" },
  json: { text: "{}", kind: "json" },
  md: { text: "M↓", kind: "md" },
  go: { text: "GO", kind: "go" },
  rs: { text: "RS", kind: "rs" },
  java: { text: "JV", kind: GREY },
  sh: { text: "$", kind: GREY },
  sql: { text: "DB", kind: GREY },
  yml: { text: "Y", kind: GREY },
  yaml: { text: "Y", kind: GREY },
};

/** The extension of a path's file name in lower case, or "". */
export function extensionOf(path: string): string {
  const name = path.split("/").pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 || (dot === 0 && name.length > 1) ? name.slice(dot + 1).toLowerCase() : "";
}

export function badgeOf(path: string): Badge {
  return BADGES[extensionOf(path)] ?? { text: "·", kind: GREY };
}

export const fileNameOf = (path: string): string => path.split("/").pop() ?? path;

export interface Selection {
  /** 1-based lines of the selection's start and end, and whether the selection is empty. */
  fromLine: number;
  toLine: number;
  /** The end sits at the very start of its line. */
  endsAtLineStart: boolean;
  empty: boolean;
  text: string;
}

/** The label of code sent to the assistant: the path, or path:first[-last]. */
export function selectionLabel(path: string, sel: Selection): string {
  if (sel.empty) return path;
  const last = sel.toLine > sel.fromLine && sel.endsAtLineStart ? sel.toLine - 1 : sel.toLine;
  return path + ":" + sel.fromLine + (last !== sel.fromLine ? "-" + last : "");
}

/** The composer's text with the selection (or the whole file) appended as a fenced block. */
export function composerWithCode(old: string, path: string, sel: Selection, wholeFile: string): string {
  const head = old.replace(/\s+$/, "");
  const body = sel.empty ? wholeFile : sel.text;
  return (
    (head ? head + "\n\n" : "") +
    selectionLabel(path, sel) +
    "\n```" +
    extensionOf(path) +
    "\n" +
    body +
    "\n```\n"
  );
}

const MONTHS = ["янв", "фев", "мар", "апр", "мая", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"];

/** The time since a project's last change: minutes, hours, else the day and month. */
export function ageText(then: number, now: number): string {
  const minutes = (now - then) / 60000;
  if (minutes < 60) return Math.max(1, Math.round(minutes)) + " мин";
  if (minutes < 1440) return Math.round(minutes / 60) + " ч";
  const d = new Date(then);
  return d.getDate() + " " + MONTHS[d.getMonth()];
}

/** The archive's name: the folder's last segment (or "project") with odd characters as "-". */
export function archiveName(folder: string | null): string {
  const base = folder || "project";
  return base.replace(/[^A-Za-z0-9_\u0400-\u04FF.-]+/g, "-") + ".zip";
}
