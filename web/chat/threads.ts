// The message list's logic without the screen: question groups, the follow-up prompts an answer
// offers, the compaction marker's label, quotes of a selection, and the names of saved files.
import { modelsById } from "../core/catalog";
import { pluralForm } from "../core/text/plural";
import type { ChatMessage, MediaEntry, MenuItem } from "../core/types";
import { PLAIN_LANGS, answerArtifacts, parseFences, type Artifact } from "./artifacts";

/** A question with its answers, or a compaction marker alone. */
export interface MessageThread {
  q: ChatMessage | null;
  answers: ChatMessage[];
  compact: ChatMessage | null;
}

export const isCompactMarker = (m: ChatMessage) => !!m.params?.compact;

/** Groups the list into questions with their answers, in list order. */
export function groupThreads(messages: ChatMessage[]): MessageThread[] {
  const out: MessageThread[] = [];
  const byQuestion = new Map<string, MessageThread>();
  for (const m of messages) {
    if (isCompactMarker(m)) {
      out.push({ q: null, answers: [], compact: m });
    } else if (m.role === "user") {
      const t = { q: m, answers: [], compact: null };
      out.push(t);
      byQuestion.set(m.id, t);
    } else {
      const own = m.group_id ? byQuestion.get(m.group_id) : undefined;
      const last = own ?? out.findLast((t) => !t.compact);
      if (last) last.answers.push(m);
      else out.push({ q: null, answers: [m], compact: null });
    }
  }
  return out;
}

/**
 * The keys of the list's groups. A question shown before the service has named it ("tmp-…") keeps
 * its group's key once its id arrives (the same text, sent at the same time), so that the group,
 * a long question with it, is not built again in the middle of the answer's stream.
 */
export class GroupKeys {
  /** Temporary questions seen, by the time they were sent. */
  private readonly temporary = new Map<number, { key: string; content: string }>();
  /** The key a named question took over from its temporary one. */
  private readonly named = new Map<string, string>();

  of(t: MessageThread, i: number): string {
    const q = t.q;
    if (!q) return t.compact?.id ?? t.answers[0]?.id ?? String(i);
    if (q.id.startsWith("tmp-")) {
      this.temporary.set(q.created_at, { key: q.id, content: q.content });
      return q.id;
    }
    const kept = this.named.get(q.id);
    if (kept) return kept;
    const was = this.temporary.get(q.created_at);
    if (!was || was.content !== q.content) return q.id;
    this.temporary.delete(q.created_at);
    this.named.set(q.id, was.key);
    return was.key;
  }
}

/** A question longer than this shows in parts that the browser lays out only near the viewport. */
export const LONG_BUBBLE_CHARS = 6000;
const BUBBLE_PART_CHARS = 2000;

/**
 * A long question's text in parts of about 2,000 characters, each ending after a line break, so
 * that the parts one under another show the text exactly as one block does; a line longer than a
 * part stays whole.
 */
export function bubbleParts(text: string): string[] {
  const parts: string[] = [];
  let start = 0;
  while (text.length - start > BUBBLE_PART_CHARS) {
    let cut = text.lastIndexOf("\n", start + BUBBLE_PART_CHARS - 1);
    if (cut < start) cut = text.indexOf("\n", start + BUBBLE_PART_CHARS);
    if (cut < 0) break;
    parts.push(text.slice(start, cut + 1));
    start = cut + 1;
  }
  if (start < text.length) parts.push(text.slice(start));
  return parts;
}

export const isMerged = (m: ChatMessage) => m.params?.merged === true;

/** A text model, or one the catalogue does not know. */
export function isTextModel(id: string): boolean {
  const m = modelsById[id];
  return !m || m.kind === "text";
}

export const FOLLOW_UP_PROMPTS: Record<string, string> = {
  Короче: "Сократи ответ: оставь главное, примерно в 2-3 раза короче.",
  Подробнее: "Расскажи подробнее.",
  Таблицей: "Оформи это таблицей.",
  "Простыми словами": "Объясни то же самое простыми словами.",
  "Приведи пример": "Приведи конкретный пример.",
  "Переведи на английский": "Переведи свой последний ответ на английский.",
  "Переведи на русский": "Переведи свой последний ответ на русский.",
  "Добавь тесты": "Добавь тесты к этому коду.",
  Объясни: "Объясни, как работает этот код, по шагам.",
  "Найди ошибки": "Проверь этот код: найди ошибки и слабые места и исправь их.",
  "Под телефон": "Сделай страницу удобной на телефоне.",
  "Тёмная тема": "Добавь странице тёмную тему.",
  "Сделай выводы": "Сделай выводы по этой таблице.",
  Отсортируй: "Отсортируй таблицу по самому важному столбцу.",
};

const LATIN = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const CYRILLIC = (c: number) => (c >= 0x410 && c <= 0x44f) || c === 0x401 || c === 0x451;

/** How many characters of `text` pass `letter` (counted in place: a long answer makes no array of them). */
function countLetters(text: string, letter: (code: number) => boolean): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) if (letter(text.charCodeAt(i))) n++;
  return n;
}

/**
 * The three follow-up chips of an answer text; `artifacts` are the text's artefacts where the
 * caller has them already.
 */
export function followUpChips(answer: string, artifacts?: readonly Artifact[]): string[] {
  const text = answer.trim();
  const fences = parseFences(text);
  const lines = text.split("\n");
  const fenced = new Set<number>();
  for (const f of fences) for (let i = f.start; i <= f.end; i++) fenced.add(i);
  const latin = lines.reduce((n, line, i) => (fenced.has(i) ? n : n + countLetters(line, LATIN)), 0);
  const cyrillic = countLetters(text, CYRILLIC);
  const translate = latin > 40 && latin > 2 * cyrillic ? "Переведи на русский" : "Переведи на английский";

  let chips: string[];
  if ((artifacts ?? answerArtifacts(text)).some((a) => a.kind === "html"))
    chips = ["Под телефон", "Тёмная тема", "Объясни"];
  else if (fences.some((f) => f.content.split("\n").length >= 4 && !PLAIN_LANGS.has(f.lang.toLowerCase())))
    chips = ["Добавь тесты", "Объясни", "Найди ошибки"];
  else if (lines.some((l) => /^\s*\|.*\|\s*$/.test(l))) chips = ["Сделай выводы", "Отсортируй", translate];
  else if (lines.filter((l) => /^\s*(?:[-*•]|\d+[.)])\s/.test(l)).length >= 3)
    chips = ["Таблицей", "Подробнее", "Короче"];
  else if (text.length > 1200) chips = ["Короче", "Простыми словами", translate];
  else chips = ["Подробнее", "Приведи пример", translate];
  if (translate === "Переведи на русский" && !chips.includes(translate)) chips[2] = translate;
  return chips;
}

/** Whether the last group offers the follow-up chips (besides the screen's own conditions). */
export function offersFollowUps(t: MessageThread): boolean {
  const own = t.answers.filter((a) => !isMerged(a));
  if (own.length !== 1 || own.length !== t.answers.length) return false;
  const a = own[0];
  return (
    a.status === "done" && !!a.content?.trim() && (a.media ?? []).length === 0 && isTextModel(a.model_id)
  );
}

/** Whether the group offers to merge its answers into one. */
export function offersMerge(t: MessageThread): boolean {
  if (!t.q || t.answers.length < 2 || t.answers.some(isMerged)) return false;
  return t.answers.every((a) => a.status === "done" && !!a.content?.trim());
}

// ---- compaction --------------------------------------------------------------------------------------

function roundTokens(n: number): number {
  const step = n >= 1000 ? 100 : 10;
  const r = Math.round(n / step) * step;
  return r === 0 ? n : r;
}

/** Digits in groups of three with plain blanks: 12 300. */
export function groupDigits(n: number): string {
  return String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
}

export function compactLabel(params: ChatMessage["params"]): string {
  const count = Number(params?.count) || 0;
  let text = `Контекст сжат: ${count} ${pluralForm(count, "сообщение", "сообщения", "сообщений")} → резюме`;
  const before = params?.tokensBefore;
  const after = params?.tokensAfter;
  if (typeof before === "number" && typeof after === "number") {
    text += ` (≈${groupDigits(roundTokens(after))} токенов вместо ≈${groupDigits(roundTokens(before))})`;
  }
  return text;
}

// ---- selection -----------------------------------------------------------------------------------------

export const QUOTE_MAX = 1500;

/** A selection as a quote for the composer: "> " before every line. */
export function quoteForPrompt(selection: string): string {
  let text = selection.trim().replace(/\n{3,}/g, "\n\n");
  if (text.length > QUOTE_MAX) text = text.slice(0, QUOTE_MAX).trimEnd() + "…";
  return text
    .split("\n")
    .map((l) => (l ? "> " + l : ">"))
    .join("\n");
}

export const EXPLAIN_PREFIX = "Объясни проще, своими словами, этот фрагмент:";
export const TRANSLATE_PREFIX =
  "Переведи этот фрагмент на русский язык, а если он уже на русском - на английский. Дай только перевод:";

// ---- files -----------------------------------------------------------------------------------------------

/** The name a media item is saved under. */
export function mediaFileName(x: Pick<MediaEntry, "type" | "url" | "title">, now: number): string {
  const base = (x.title || "qelt-" + now).replace(/[\\/:*?<>|"]/g, "");
  const path = x.url.split("?")[0];
  const ext =
    x.type === "video" ? ".mp4" : x.type === "audio" ? (path.endsWith(".wav") ? ".wav" : ".mp3") : ".png";
  return base + ext;
}

export const EXPORT_MENU: MenuItem[] = [
  { id: "report-pdf", text: "Отчёт PDF" },
  { id: "report-docx", text: "Отчёт Word" },
  "-",
  { id: "docx", text: "Word (.docx)" },
  { id: "md", text: "Markdown (.md)" },
  { id: "csv", text: "Таблица в Excel (.csv)" },
];

/** The file name of an export in the format of the menu item. */
export function exportFileName(format: string): string {
  const report = format.startsWith("report-");
  const ext = format === "report-pdf" ? "pdf" : format === "report-docx" ? "docx" : format;
  return (report ? "Отчёт Квелт." : "Ответ Квелт.") + ext;
}
