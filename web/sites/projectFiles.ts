// The files of a site or code project, read out of its chat: every file the model writes is a fenced
// code block of an answer that names a path, and every file the user brought in is an attachment
// with a text. Nothing else stores them, so every screen derives them the same way from here.

/** The fields of a chat message that the project files are read from. */
export interface ProjectMessage {
  id: string;
  role: "user" | "assistant";
  status?: string;
  content: string;
  attachments?: ReadonlyArray<{ name: string; text?: string }> | null;
}

export interface ProjectFile {
  path: string;
  content: string;
  /** 1 for the first text seen for the path, counting up with every changed text. */
  version: number;
  /** The message that carried this version. */
  msgId: string;
}

export interface ProjectFiles {
  /** The latest version of every path, in the order the paths first appeared. */
  files: Map<string, ProjectFile>;
  /** Every version of every path, oldest first. */
  history: Map<string, ProjectFile[]>;
}

export interface FencedFile {
  path: string;
  content: string;
}

export interface DiffLine {
  t: "=" | "-" | "+";
  s: string;
}

/** Trims the path, drops one quote character at either end and a leading "./". */
export function cleanPath(raw: string): string {
  let p = raw.trim();
  if (/^["'`]/.test(p)) p = p.slice(1);
  if (/["'`]$/.test(p)) p = p.slice(0, -1);
  if (p.startsWith("./")) p = p.slice(2);
  return p;
}

const PATH_CHARS = /^[A-Za-z0-9_@.\-/]+$/;
const WITH_EXTENSION = /\.[A-Za-z0-9_]+$/;
const DOT_FILE = /^(?:[A-Za-z0-9_@.-]+\/)*\.[A-Za-z0-9_.-]+$/;
const BUILD_FILE = /(?:Dockerfile|Makefile)$/;

/**
 * A path that may name a project file: plain ASCII characters, a file name with an extension, a
 * dot-file or a Dockerfile/Makefile. A path that climbs out of the project ("..") or starts at the
 * root is never one, wherever it comes from: answers and attachments are outside input.
 */
export function isProjectPath(path: string): boolean {
  if (!PATH_CHARS.test(path) || path.includes("..") || path.startsWith("/")) return false;
  return WITH_EXTENSION.test(path) || DOT_FILE.test(path) || BUILD_FILE.test(path);
}

const PATH_ATTR = /(?:^|\s)(?:path|file|title|filename)\s*=\s*(?:"([^"]*)"|'([^']*)'|(\S+))/i;
const PATH_COMMENT =
  /^\s*(?:\/\/|#|<!--|--|\/\*)\s*(?:file|filename|path|файл)\s*:\s*([^\s*>-]\S*?)\s*(?:-->|\*\/)?\s*$/i;
const OPENER = /^ {0,3}(`{3,})([^`\n]*)$/;

/** The path named by a fenced block's info line (the first word is always the language word). */
function pathOfInfo(info: string): string | null {
  const words = info.trim().split(/\s+/).filter(Boolean);
  const attrs = words.slice(1).join(" ");
  const m = PATH_ATTR.exec(attrs);
  if (m) return m[1] ?? m[2] ?? m[3] ?? "";
  if (words.length === 2 && isProjectPath(cleanPath(words[1]))) return words[1];
  return null;
}

interface FencedBlock {
  /** Line index of the opening fence. */
  open: number;
  /** Line index of the closing fence, or the line count for a block that is not closed yet. */
  close: number;
  info: string;
  closed: boolean;
}

/**
 * The fenced blocks of a text, in order. A block opens with a line of three or more backquotes and
 * an info line and closes at the next line of at least as many backquotes and nothing else, so a
 * file that itself holds a shorter fence (a README with an example) stays whole. A block that is not
 * closed runs to the end of the text and is the last one.
 */
function fencedBlocks(lines: readonly string[]): FencedBlock[] {
  const out: FencedBlock[] = [];
  for (let i = 0; i < lines.length; i++) {
    const open = OPENER.exec(lines[i].replace(/\r$/, ""));
    if (!open) continue;
    const closer = new RegExp("^ {0,3}`{" + open[1].length + ",}[ \\t]*\\r?$");
    let end = i + 1;
    while (end < lines.length && !closer.test(lines[end])) end++;
    const closed = end < lines.length;
    out.push({ open: i, close: end, info: open[2], closed });
    if (!closed) break;
    i = end;
  }
  return out;
}

/** The file a block holds: its path from the info line or a path comment, and its text. */
function fileOfBlock(lines: readonly string[], block: FencedBlock): FencedFile | null {
  let content = lines.slice(block.open + 1, block.close).join("\n");
  let path = pathOfInfo(block.info);
  if (path === null) {
    const nl = content.indexOf("\n");
    const first = nl < 0 ? content : content.slice(0, nl);
    const comment = PATH_COMMENT.exec(first);
    if (!comment) return null;
    path = comment[1];
    content = nl < 0 ? "" : content.slice(nl + 1);
  }
  path = cleanPath(path);
  return path && isProjectPath(path) ? { path, content } : null;
}

/** The files of one answer, in block order; a block that is not closed yet is no file. */
export function extractFencedFiles(text: string): FencedFile[] {
  const lines = text.split("\n");
  const out: FencedFile[] = [];
  for (const block of fencedBlocks(lines)) {
    if (!block.closed) break;
    const file = fileOfBlock(lines, block);
    if (file) out.push(file);
  }
  return out;
}

export interface SplitAnswer {
  /** The answer's words without its files. */
  text: string;
  /** The distinct paths of its finished files, in block order. */
  paths: string[];
  /** The path of the file still being written at the end of a streaming answer, or null. */
  writing: string | null;
}

/**
 * An answer as the site chat shows it: the files come out of the text (they show as chips), by the
 * same block rule as the project files, so every chip names a file the site has. A last block that
 * is not closed yet and names a path is the file being written; other code blocks stay in the text.
 */
export function splitAnswer(text: string): SplitAnswer {
  const lines = text.split("\n");
  const kept: string[] = [];
  const paths: string[] = [];
  let writing: string | null = null;
  let from = 0;
  for (const block of fencedBlocks(lines)) {
    if (block.closed) {
      const file = fileOfBlock(lines, block);
      if (!file) continue;
      kept.push(...lines.slice(from, block.open));
      from = block.close + 1;
      if (!paths.includes(file.path)) paths.push(file.path);
      continue;
    }
    const named = pathOfInfo(block.info);
    const path = named === null ? "" : cleanPath(named);
    if (path && isProjectPath(path)) {
      kept.push(...lines.slice(from, block.open));
      from = lines.length;
      writing = path;
    }
  }
  kept.push(...lines.slice(from));
  return {
    text: kept
      .join("\n")
      .replace(/(?:\r?\n){3,}/g, "\n\n")
      .trim(),
    paths,
    writing,
  };
}

/** Every file of the chat with its versions: user attachments with a text and the answers' blocks. */
export function projectFiles(messages: ReadonlyArray<ProjectMessage>): ProjectFiles {
  const files = new Map<string, ProjectFile>();
  const history = new Map<string, ProjectFile[]>();
  const add = (path: string, content: string, msgId: string) => {
    let list = history.get(path);
    if (!list) history.set(path, (list = []));
    if (list.length > 0 && list[list.length - 1].content === content) return;
    const file = { path, content, version: list.length + 1, msgId };
    list.push(file);
    files.set(path, file);
  };
  for (const m of messages) {
    if (m.role === "user") {
      for (const a of m.attachments ?? []) {
        if (typeof a.text !== "string") continue;
        const path = cleanPath(a.name ?? "");
        if (isProjectPath(path)) add(path, a.text, m.id);
      }
    } else if (m.status !== "error") {
      for (const f of extractFencedFiles(m.content ?? "")) add(f.path, f.content, m.id);
    }
  }
  return { files, history };
}

/** The product of line counts above which the difference is only "all removed, all added". */
export const DIFF_CELL_LIMIT = 4_000_000;

/** The line difference of two texts by their longest common subsequence. */
export function lineDiff(oldText: string, newText: string): DiffLine[] {
  const a = oldText.split("\n");
  const b = newText.split("\n");
  const n = a.length;
  const m = b.length;
  if (n * m > DIFF_CELL_LIMIT) {
    return [...a.map((s) => ({ t: "-" as const, s })), ...b.map((s) => ({ t: "+" as const, s }))];
  }
  // Lines as numbers, so that the table compares integers instead of texts.
  const ids = new Map<string, number>();
  const idOf = (s: string) => {
    let id = ids.get(s);
    if (id === undefined) ids.set(s, (id = ids.size));
    return id;
  };
  const ai = Int32Array.from(a, idOf);
  const bi = Int32Array.from(b, idOf);
  // lcs[i * w + j]: the common subsequence length of a[i..] and b[j..]; the last row and column are 0.
  const w = m + 1;
  const lcs = new Uint32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    const row = i * w;
    const below = row + w;
    const line = ai[i];
    for (let j = m - 1; j >= 0; j--) {
      if (line === bi[j]) lcs[row + j] = lcs[below + j + 1] + 1;
      else {
        const down = lcs[below + j];
        const right = lcs[row + j + 1];
        lcs[row + j] = down >= right ? down : right;
      }
    }
  }
  const out: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (ai[i] === bi[j]) {
      out.push({ t: "=", s: a[i] });
      i++;
      j++;
    } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
      out.push({ t: "-", s: a[i++] });
    } else {
      out.push({ t: "+", s: b[j++] });
    }
  }
  while (i < n) out.push({ t: "-", s: a[i++] });
  while (j < m) out.push({ t: "+", s: b[j++] });
  return out;
}
