// Artefacts: results in an answer that deserve a window of their own (a web page, an SVG picture, a
// longer piece of code, a document, a large table). Pure functions: the fenced blocks of a Markdown
// text, what each block or the whole answer amounts to, and the series that link successive versions
// of one result across a conversation.
import { pluralForm } from "../core/text/plural";
import type { ChatMessage } from "../core/types";

export type ArtifactKind = "html" | "svg" | "code" | "doc" | "table";

export interface Artifact {
  kind: ArtifactKind;
  src: "block" | "answer";
  title: string;
  type: string;
  ext: string;
  lang: string;
  content: string;
  lines: number;
  partial: boolean;
  idx: number;
}

export interface Fence {
  lang: string;
  meta: string;
  content: string;
  closed: boolean;
  /** Line number of the opening fence. */
  start: number;
  /** Line number of the closing fence, or of the last line for a block still open. */
  end: number;
}

export const PLAIN_LANGS = new Set(["", "text", "txt", "plaintext", "plain", "output", "console", "log"]);

const OPENING = /^ {0,3}(`{3,}|~{3,})[ \t]*([^\s`{]*)[ \t]*(.*)$/;

/** The fence that opens a block on this line, or null. */
export function openingFence(line: string): { mark: string; lang: string; meta: string } | null {
  const m = OPENING.exec(line);
  if (!m) return null;
  // A backquote fence's info string holds no backquote (that would be inline code).
  if (m[1][0] === "`" && m[3].includes("`")) return null;
  return { mark: m[1], lang: m[2], meta: m[3].trim() };
}

/** Whether the line closes a block opened by `mark`: the same character, at least as many, nothing else. */
export function closesFence(line: string, mark: string): boolean {
  const m = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
  return !!m && m[1][0] === mark[0] && m[1].length >= mark.length;
}

/** The fenced blocks of a Markdown text, by the CommonMark rules for fences. */
export function parseFences(text: string): Fence[] {
  const lines = text.split("\n");
  const out: Fence[] = [];
  for (let i = 0; i < lines.length; i++) {
    const open = openingFence(lines[i]);
    if (!open) continue;
    let j = i + 1;
    while (j < lines.length && !closesFence(lines[j], open.mark)) j++;
    const closed = j < lines.length;
    let content = lines.slice(i + 1, j).join("\n");
    if (!closed && content.endsWith("\n")) content = content.slice(0, -1);
    out.push({
      lang: open.lang,
      meta: open.meta,
      content,
      closed,
      start: i,
      end: closed ? j : lines.length - 1,
    });
    i = j;
  }
  return out;
}

// ---- block artefacts -------------------------------------------------------------------------------

const LANGS: [string[], string, string][] = [
  [["python", "py"], "py", "Python"],
  [["javascript", "js"], "js", "JavaScript"],
  [["mjs"], "mjs", "JavaScript"],
  [["typescript", "ts"], "ts", "TypeScript"],
  [["tsx"], "tsx", "TSX"],
  [["jsx"], "jsx", "JSX"],
  [["java"], "java", "Java"],
  [["kotlin", "kt"], "kt", "Kotlin"],
  [["swift"], "swift", "Swift"],
  [["go", "golang"], "go", "Go"],
  [["rust", "rs"], "rs", "Rust"],
  [["c", "h"], "c", "C"],
  [["cpp", "c++"], "cpp", "C++"],
  [["csharp", "cs", "c#"], "cs", "C#"],
  [["php"], "php", "PHP"],
  [["ruby", "rb"], "rb", "Ruby"],
  [["sql"], "sql", "SQL"],
  [["bash"], "sh", "Bash"],
  [["sh", "shell", "zsh"], "sh", "Shell"],
  [["powershell", "ps1"], "ps1", "PowerShell"],
  [["css"], "css", "CSS"],
  [["scss"], "scss", "SCSS"],
  [["less"], "less", "Less"],
  [["json"], "json", "JSON"],
  [["yaml", "yml"], "yml", "YAML"],
  [["toml"], "toml", "TOML"],
  [["xml"], "xml", "XML"],
  [["html", "htm"], "html", "HTML"],
  [["svg"], "svg", "SVG"],
  [["markdown", "md"], "md", "Markdown"],
  [["dart"], "dart", "Dart"],
  [["lua"], "lua", "Lua"],
  [["r"], "r", "R"],
  [["vue"], "vue", "Vue"],
  [["svelte"], "svelte", "Svelte"],
  [["scala"], "scala", "Scala"],
  [["perl"], "pl", "Perl"],
  [["haskell"], "hs", "Haskell"],
  [["elixir"], "ex", "Elixir"],
  [["dockerfile"], "dockerfile", "Dockerfile"],
  [["makefile"], "mk", "Makefile"],
  [["graphql"], "graphql", "GraphQL"],
  [["solidity"], "sol", "Solidity"],
  [["vb"], "vb", "VB"],
  [["matlab"], "m", "MATLAB"],
  [["csv"], "csv", "CSV"],
  [["ini"], "ini", "INI"],
  [["nginx"], "conf", "nginx"],
];

const LANG_TABLE = new Map<string, { ext: string; name: string }>(
  LANGS.flatMap(([names, ext, name]) => names.map((n) => [n, { ext, name }] as const)),
);

/** The file extension and display name of a fence language. */
export function languageInfo(lang: string): { ext: string; name: string } {
  const key = lang.toLowerCase();
  if (!key) return { ext: "txt", name: "текст" };
  const known = LANG_TABLE.get(key);
  if (known) return known;
  const ext = key.replace(/[^a-z0-9]/g, "").slice(0, 8) || "txt";
  return { ext, name: lang };
}

export const lineWord = (n: number) => pluralForm(n, "строка", "строки", "строк");

/** Tags, the marks * _ ` # and runs of white space out. */
export function cleanTitle(text: string): string {
  return text
    .replace(/<[^>]*>/g, "")
    .replace(/[*_`#]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

export function cutTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length > 60 ? chars.slice(0, 59).join("").trimEnd() + "…" : title;
}

function tagText(content: string, tag: string, max: number): string | null {
  const m = new RegExp(`<${tag}(?:\\s[^>]*)?>([\\s\\S]{1,${max}}?)</${tag}>`, "i").exec(content);
  return m && m[1].trim() ? m[1] : null;
}

function isPage(content: string): boolean {
  const head = content.trimStart().toLowerCase();
  if (head.startsWith("<!doctype html") || /^<html[\s>]/.test(head)) return true;
  return /<body[\s>]/i.test(content) && /<(div|section|main|h1|p)[\s>]/i.test(content);
}

const nameInMeta = (meta: string) =>
  /(?:^|\s)(?:path|file|title|filename)=(?:"([^"]*)"|'([^']*)'|(\S+))/
    .exec(meta)
    ?.slice(1)
    .find((v) => v) ?? "";

const DECLARATIONS = [
  /\b(?:export\s+)?(?:async\s+)?(?:def|function|func|fn|class|interface|struct|component)\s+([A-Za-z_$][\w$]*)/,
  /\b(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:async\s+)?(?:function\b|\([^)]*\)\s*=>|[A-Za-z_$][\w$]*\s*=>)/,
  /\bcreate\s+table\s+(?:if\s+not\s+exists\s+)?[`"[]?([\w.]+)/i,
];

/** The name the code declares first, or "". */
export function declaredName(code: string): string {
  let best: { at: number; name: string } | null = null;
  for (const re of DECLARATIONS) {
    const m = re.exec(code);
    if (m && (!best || m.index < best.at)) best = { at: m.index, name: m[1] };
  }
  return best?.name ?? "";
}

function artifact(
  fields: Omit<Artifact, "src" | "idx" | "title"> & { title: string },
  src: Artifact["src"] = "block",
): Artifact {
  return { ...fields, title: cutTitle(fields.title), src, idx: 0 };
}

/** What a fenced block amounts to, or null when it is no artefact. */
export function detectBlockArtifact(
  language: string,
  meta: string,
  content: string,
  closed: boolean,
): Artifact | null {
  const lang = language.toLowerCase();
  const lines = content ? content.split("\n").length : 0;
  const partial = !closed;
  const plain = PLAIN_LANGS.has(lang);
  const base = { content, lines, partial };
  const svgStart = /^\s*(?:<\?xml[\s\S]*?\?>\s*)?<svg[\s>]/i.test(content);
  if (lang === "svg" || ((lang === "xml" || lang === "html" || plain) && svgStart)) {
    const title = cleanTitle(tagText(content, "title", 80) ?? "") || "Рисунок";
    return artifact({ ...base, kind: "svg", title, type: "Рисунок · SVG", ext: "svg", lang: "svg" });
  }
  const page = isPage(content);
  const head = content.trimStart().toLowerCase();
  if (
    ((lang === "html" || lang === "htm") &&
      (page || lines >= 20 || (partial && (head.startsWith("<!doctype") || head.startsWith("<html"))))) ||
    ((plain || lang === "xml") && page)
  ) {
    const named = tagText(content, "title", 120) ?? tagText(content, "h1", 200) ?? "";
    const title = cleanTitle(named) || "Страница";
    return artifact({ ...base, kind: "html", title, type: "Страница · HTML", ext: "html", lang: "html" });
  }
  if (lines < 15 || plain || lang === "math" || lang === "latex" || lang === "tex") return null;
  const name = nameInMeta(meta);
  if (lang === "markdown" || lang === "md") {
    const heading = /^#{1,3}\s+(.+)$/m.exec(content)?.[1];
    const firstLine = content.split("\n").find((l) => l.trim());
    const title = cleanTitle(name || heading || firstLine || "") || "Документ";
    return artifact({ ...base, kind: "doc", title, type: "Документ · MD", ext: "md", lang: "markdown" });
  }
  const info = languageInfo(language);
  const title = name || declaredName(content) || "Код " + info.name;
  return artifact({ ...base, kind: "code", title, type: "Код · " + info.name, ext: info.ext, lang });
}

// ---- tables and documents --------------------------------------------------------------------------

export interface TableFound {
  title: string;
  lines: string[];
  rows: number;
  cols: number;
  start: number;
}

const TABLE_LINE = /^\s*\|.*\|\s*$/;
const SEPARATOR_LINE = /^\s*\|?\s*:?-{2,}[-:|\s]*$/;

/** The line numbers that lie inside fenced blocks, fences included. */
function fencedLines(text: string): Set<number> {
  const inside = new Set<number>();
  for (const f of parseFences(text)) for (let i = f.start; i <= f.end; i++) inside.add(i);
  return inside;
}

/** The Markdown tables of a text outside fenced blocks, each with the title of the line above it. */
export function findTables(text: string): TableFound[] {
  const lines = text.split("\n");
  const fenced = fencedLines(text);
  const out: TableFound[] = [];
  for (let i = 0; i + 1 < lines.length; i++) {
    if (
      fenced.has(i) ||
      !TABLE_LINE.test(lines[i]) ||
      fenced.has(i + 1) ||
      !SEPARATOR_LINE.test(lines[i + 1])
    )
      continue;
    let j = i + 2;
    while (j < lines.length && !fenced.has(j) && TABLE_LINE.test(lines[j])) j++;
    const cols = lines[i]
      .trim()
      .replace(/^\||\|$/g, "")
      .split("|")
      .filter((c) => c.trim()).length;
    out.push({ title: tableTitle(lines, i), lines: lines.slice(i, j), rows: j - i - 2, cols, start: i });
    i = j - 1;
  }
  return out;
}

function tableTitle(lines: string[], at: number): string {
  for (let k = at - 1; k >= Math.max(0, at - 4); k--) {
    const line = lines[k].trim();
    if (!line) continue;
    const heading = /^#{1,4}\s+(.+)$/.exec(line)?.[1] ?? /^\*\*(.+)\*\*:?$/.exec(line)?.[1];
    return heading ? cleanTitle(heading) : "";
  }
  return "";
}

const HEADING = /^#{1,3}\s+\S.*$/;
const LETTER_START = /^\s*(?:Уважаем|Здравствуйте|Добрый день|Дорог|Dear |Hello |Hi )/m;
const LETTER_END = /с уважением|с наилучшими|best regards|sincerely|kind regards/i;

/** The whole answer as one document (a report, an article, a letter), or null. */
export function documentFromAnswer(text: string): { title: string; content: string } | null {
  const code = parseFences(text).reduce((n, f) => n + f.content.length, 0);
  const prose = text.length - code;
  if (prose < 700 || code > 400) return null;
  const lines = text.split("\n");
  const headings = lines.filter((l) => HEADING.test(l));
  const letter = LETTER_START.test(text) && LETTER_END.test(text);
  const trimmed = text.trim();
  if (!letter && prose < 1200) return null;
  if (!letter && headings.length < 2 && !(headings.length === 1 && HEADING.test(trimmed.split("\n")[0])))
    return null;

  let content = trimmed;
  const paragraphs = content.split(/\n[ \t]*\n/);
  const first = paragraphs[0].trim();
  if (paragraphs.length > 2 && first.length < 220 && first.endsWith(":") && !/^#{1,6}\s/.test(first)) {
    content = paragraphs.slice(1).join("\n\n").trim();
  }
  const rule = [...content.matchAll(/^-{3,}[ \t]*$/gm)].at(-1);
  if (rule) {
    const tail = content.slice(rule.index + rule[0].length);
    if (tail.trim().length <= 320 && !/^#{1,6}\s/m.test(tail)) content = content.slice(0, rule.index).trim();
  }

  const heading = headings[0]?.replace(/^#{1,3}\s+/, "");
  const subject = /^(?:Тема|Subject)\s*:\s*(.+)$/m.exec(text)?.[1];
  const firstLine = lines.find((l) => l.trim());
  const title =
    cutTitle(cleanTitle(heading ?? subject ?? (letter ? "Письмо" : (firstLine ?? "")))) || "Документ";
  return { title, content };
}

// Artefacts found in answer texts, by the text; the oldest go first past a count or a size of text
// kept (the artefacts' contents are about as large again).
const memo = new Map<string, Artifact[]>();
let memoChars = 0;
export const ARTIFACT_MEMO_MAX = 150;
export const ARTIFACT_MEMO_CHARS = 1_000_000;

/** Every artefact of an answer text: its blocks, else the whole answer as a document, else its big tables. */
export function answerArtifacts(text: string): Artifact[] {
  const known = memo.get(text);
  if (known) return known;
  const out: Artifact[] = [];
  for (const f of parseFences(text)) {
    const a = detectBlockArtifact(f.lang, f.meta, f.content, f.closed);
    if (a) out.push({ ...a, idx: out.length });
  }
  const doc = documentFromAnswer(text);
  if (doc && out.length === 0) {
    out.push({
      idx: 0,
      kind: "doc",
      src: "answer",
      title: doc.title,
      type: "Документ · MD",
      lang: "markdown",
      ext: "md",
      content: doc.content,
      lines: doc.content.split("\n").length,
      partial: false,
    });
  }
  if (!doc) {
    for (const t of findTables(text)) {
      if (!(t.rows >= 8 || (t.cols >= 5 && t.rows >= 4))) continue;
      out.push({
        idx: out.length,
        kind: "table",
        src: "answer",
        title: t.title || "Таблица",
        type: `Таблица · ${t.rows} ${lineWord(t.rows)}`,
        lang: "markdown",
        ext: "csv",
        content: t.lines.join("\n"),
        lines: t.lines.length,
        partial: false,
      });
    }
  }
  memo.set(text, out);
  memoChars += text.length;
  for (const oldest of memo.keys()) {
    if (memo.size <= ARTIFACT_MEMO_MAX && memoChars <= ARTIFACT_MEMO_CHARS) break;
    memo.delete(oldest);
    memoChars -= oldest.length;
  }
  return out;
}

const byMessage = new WeakMap<ChatMessage, Artifact[]>();

/**
 * The artefacts of a message record. Records are replaced, never changed, when a message changes,
 * so a long chat re-reads only the answer that changed and never pushes the others out of the memo.
 */
export function messageArtifacts(m: ChatMessage): Artifact[] {
  let arts = byMessage.get(m);
  if (!arts) {
    arts = m.content ? answerArtifacts(m.content) : [];
    byMessage.set(m, arts);
  }
  return arts;
}

// ---- series ----------------------------------------------------------------------------------------

export interface SeriesItem {
  msgId: string;
  idx: number;
  art: Artifact;
}

export interface ArtifactSeries {
  id: string;
  kind: ArtifactKind;
  items: SeriesItem[];
}

export interface SeriesIndex {
  series: ArtifactSeries[];
  byBlock: Map<string, { series: ArtifactSeries; v: number }>;
}

export const artifactKey = (msgId: string, idx: number) => msgId + ":" + idx;

export function normalTitle(title: string): string {
  return title
    .toLowerCase()
    .replace(/ё/g, "е")
    .replace(/[^a-z0-9а-я]+/g, " ")
    .trim();
}

const EDIT_TARGET = /^Измени «([^»]*)»/;

/** The series of a whole chat: successive versions of one result, linked by title or by an edit request. */
export function buildArtifactSeries(messages: ChatMessage[]): SeriesIndex {
  const questions = new Map<string, string>();
  let latestQuestion = "";
  const series: ArtifactSeries[] = [];
  const byBlock = new Map<string, { series: ArtifactSeries; v: number }>();
  const lastTitle = (s: ArtifactSeries) => normalTitle(s.items[s.items.length - 1].art.title);
  for (const m of messages) {
    if (m.role === "user") {
      questions.set(m.id, m.content ?? "");
      latestQuestion = m.content ?? "";
      continue;
    }
    if (m.status === "error" || m.params?.compact || !m.content) continue;
    const question = (m.group_id && questions.get(m.group_id)) ?? latestQuestion;
    const target = EDIT_TARGET.exec(question)?.[1];
    messageArtifacts(m).forEach((art, i) => {
      let into: ArtifactSeries | undefined;
      if (i === 0 && target !== undefined) {
        const want = normalTitle(target);
        into = series.findLast((s) => lastTitle(s) === want);
      }
      if (!into) {
        const want = normalTitle(art.title);
        into = series.findLast(
          (s) => s.kind === art.kind && lastTitle(s) === want && s.items[s.items.length - 1].msgId !== m.id,
        );
      }
      if (!into) {
        into = { id: artifactKey(m.id, art.idx), kind: art.kind, items: [] };
        series.push(into);
      }
      into.items.push({ msgId: m.id, idx: art.idx, art });
      byBlock.set(artifactKey(m.id, art.idx), { series: into, v: into.items.length });
    });
  }
  return { series, byBlock };
}

// ---- asking for a change, files --------------------------------------------------------------------

const KIND_WORDS: Record<ArtifactKind, string> = {
  html: "страница",
  svg: "рисунок",
  code: "код",
  doc: "документ",
  table: "таблица",
};

export function artifactEditPrompt(a: Pick<Artifact, "title" | "kind">, request: string): string {
  return `Измени «${a.title.replace(/[«»]/g, "")}» (${KIND_WORDS[a.kind]}): ${request.trim()}`;
}

export function artifactFileName(a: Pick<Artifact, "title" | "ext">): string {
  const base =
    Array.from(
      a.title
        .replace(/[«»'`"]/g, "")
        // eslint-disable-next-line no-control-regex
        .replace(/[\\/:*?<>|\u0000-\u001f]/g, " ")
        .replace(/\s+/g, "-")
        .replace(/^-+|-+$/g, ""),
    )
      .slice(0, 60)
      .join("") || "result";
  return base + "." + a.ext;
}

/** A Markdown table as CSV for a spreadsheet: ";" between cells, quoted where needed. */
export function tableToCsv(text: string): string {
  return text
    .split("\n")
    .filter((l) => l.includes("|") && !SEPARATOR_LINE.test(l))
    .map((l) =>
      l
        .trim()
        .replace(/^\|/, "")
        .replace(/\|$/, "")
        .split("|")
        .map((cell) => {
          const c = cell.trim().replace(/\*\*/g, "");
          return /[;"\n]/.test(c) ? `"${c.replace(/"/g, '""')}"` : c;
        })
        .join(";"),
    )
    .join("\n");
}

/** The bytes of a download: UTF-8, tables as CSV behind a byte-order mark. */
export function artifactBytes(a: Pick<Artifact, "kind" | "content">): Uint8Array {
  const text = a.kind === "table" ? "\uFEFF" + tableToCsv(a.content) : a.content;
  return new TextEncoder().encode(text);
}
