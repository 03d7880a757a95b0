// Assistants as the pages see them: the record the service describes, the categories, colours and
// sorts, the catalogue's query, the lines a row and an own-list entry show, the web catalogue page
// read into entries, and the seed a chat with an assistant starts from.
import { pluralForm } from "../../core/text/plural";
import { autoModelId } from "../../core/catalog";
import { assistants as builtins, type BuiltinAssistant } from "./data";
import { maybeNumber, maybeText } from "../../core/service/read";

export type AvatarKind = "letter" | "emoji" | "image";

export interface AssistantAvatar {
  kind: AvatarKind;
  /** The letter, the emoji or the image address. */
  v: string;
  color: string;
}

export interface AssistantStats {
  chats?: number;
  users?: number;
  views?: number;
  fromLink?: number;
  signups?: number;
  up?: number;
  down?: number;
}

export type Visibility = "private" | "link" | "public";

export interface KnowledgeFile {
  id: string;
  name: string;
  size: number;
  chars?: number;
  type?: string;
}

export interface AssistantRecord {
  id: string;
  name: string;
  description?: string;
  avatar?: AssistantAvatar;
  model_id?: string;
  search?: boolean;
  category?: string;
  visibility?: Visibility;
  status?: string;
  blocked?: boolean;
  mod_note?: string;
  statusText?: string;
  flags?: { text: string }[];
  starters?: string[];
  own?: boolean;
  up?: number;
  down?: number;
  mine?: number;
  stats?: AssistantStats;
  author?: string;
  uses?: number;
  /** Ready line items of an entry read from the web catalogue page. */
  meta?: string[];
  /** The own list gives a count; the detail gives the files. */
  files?: number | KnowledgeFile[];
  instructions?: string;
}

export const CATEGORIES: readonly { key: string; label: string }[] = [
  { key: "work", label: "Работа и бизнес" },
  { key: "marketing", label: "Маркетинг и SMM" },
  { key: "sales", label: "Продажи и маркетплейсы" },
  { key: "texts", label: "Тексты и редактура" },
  { key: "study", label: "Учёба" },
  { key: "code", label: "Программирование" },
  { key: "law", label: "Право и документы" },
  { key: "health", label: "Здоровье и спорт" },
  { key: "life", label: "Быт и хобби" },
  { key: "fun", label: "Развлечения" },
  { key: "other", label: "Другое" },
];

export const categoryLabel = (key: unknown): string | undefined =>
  CATEGORIES.find((c) => c.key === key)?.label;

export const AVATAR_COLORS = [
  "#D4F36B",
  "#B9C3FF",
  "#FFC27A",
  "#FF9A9A",
  "#9FD8FF",
  "#8FE3CF",
  "#E3B5FF",
  "#E2E2DC",
] as const;

export type CatalogSort = "popular" | "new" | "rating";

export const SORTS: readonly { key: CatalogSort; label: string }[] = [
  { key: "popular", label: "Популярные" },
  { key: "new", label: "Новые" },
  { key: "rating", label: "С высокой оценкой" },
];

export const SEARCH_MAX = 80;

// ---- addresses -----------------------------------------------------------------------------------

/** A service id: "as_" and 8 to 40 lower-case Latin letters or digits. */
export const isServiceId = (id: unknown): id is string =>
  typeof id === "string" && /^as_[a-z0-9]{8,40}$/.test(id);

/**
 * An image source the pages may show: an http(s) address, or a service path ("/…", never "//…" nor
 * one with a backslash, which browsers read as another host). Anything else draws the letter.
 */
export function isSafeImageSource(v: unknown): v is string {
  if (typeof v !== "string" || v.length === 0 || /[\s\\]/.test(v)) return false;
  if (v.startsWith("/")) return !v.startsWith("//");
  if (!/^https?:\/\//i.test(v)) return false;
  try {
    new URL(v);
    return true;
  } catch {
    return false;
  }
}

// The address of a catalogue row: a path or an http(s) address whose path is /assistants/<service id>.
const ROW_ADDRESS = /^(?:https?:\/\/[^/?#\\\s]+)?\/assistants\/(as_[a-z0-9]{8,40})\/?(?:[?#][^\s]*)?$/i;

/** The assistant id of a row's address, or null when the address is anything else. */
export function rowIdOf(href: string | null): string | null {
  const m = href === null ? null : ROW_ADDRESS.exec(href.trim());
  return m && isServiceId(m[1]) ? m[1] : null;
}

/** The assistant's public link on the service's web-app origin. */
export const publicLink = (web: string, id: string): string => `${web}/assistants/${id}`;

// ---- the catalogue query -------------------------------------------------------------------------

export interface CatalogFilter {
  q: string;
  category: string | null;
  sort: CatalogSort;
}

/** The search text as sent: trimmed and cut to its first 80 characters. */
export const searchText = (q: string): string => [...q.trim()].slice(0, SEARCH_MAX).join("");

/** The query strings of the service's catalogue and of its web page, each value only when set. */
export function catalogQuery(f: CatalogFilter): { api: string; web: string } {
  const q = searchText(f.q);
  const pairs = (categoryName: string) => {
    const p = new URLSearchParams();
    if (q) p.set("q", q);
    if (f.category) p.set(categoryName, f.category);
    if (f.sort !== "popular") p.set("sort", f.sort);
    const s = p.toString();
    return s ? "?" + s : "";
  };
  return { api: "/api/assistants/catalog" + pairs("category"), web: "/assistants" + pairs("c") };
}

// ---- texts ---------------------------------------------------------------------------------------

/** A number in Russian grouping: "12 000". */
export const grouped = (n: number): string => String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");

export const chatsText = (n: number): string => `${grouped(n)} ${pluralForm(n, "чат", "чата", "чатов")}`;

/** The share of likes, rounded, or null without votes. */
export function likeShare(up: number, down: number): number | null {
  return up + down > 0 ? Math.round((up * 100) / (up + down)) : null;
}

export const likeText = (up: number, down: number): string | null => {
  const p = likeShare(up, down);
  return p === null ? null : `${p}% нравится`;
};

/** The votes of a record: its own numbers, else those in `stats`, else 0. */
export function votesOf(r: AssistantRecord): { up: number; down: number; mine: number } {
  const mine = maybeNumber(r.mine);
  return {
    up: maybeNumber(r.up) ?? maybeNumber(r.stats?.up) ?? 0,
    down: maybeNumber(r.down) ?? maybeNumber(r.stats?.down) ?? 0,
    mine: mine === 1 || mine === -1 ? mine : 0,
  };
}

/** The model's name when `model_id` names a known model other than "auto". */
export function modelNameOf(
  id: unknown,
  models: Record<string, { name: string } | undefined>,
): string | undefined {
  return typeof id === "string" && id && id !== autoModelId ? models[id]?.name : undefined;
}

/** The items of a catalogue row's meta line. */
export function metaItems(
  e: AssistantRecord,
  models: Record<string, { name: string } | undefined>,
): string[] {
  if (Array.isArray(e.meta)) return e.meta;
  const { up, down } = votesOf(e);
  const items = [
    categoryLabel(e.category),
    e.author,
    maybeNumber(e.uses) !== undefined ? chatsText(e.uses!) : undefined,
    likeText(up, down) ?? undefined,
    modelNameOf(e.model_id, models),
  ];
  return items.filter((s): s is string => typeof s === "string" && s.trim() !== "");
}

/** The publication state of an own assistant, first match first. */
export function statusText(r: AssistantRecord): string {
  if (r.blocked) return "Заблокирован модератором";
  if (r.visibility === "private") return "Только для вас";
  if (r.visibility === "link") return "По ссылке";
  if (r.status === "approved") return "В каталоге";
  if (r.status === "rejected") return "Не прошёл проверку" + (r.mod_note ? ": " + r.mod_note : "");
  return "На проверке";
}

/** A knowledge file's size in decimal units: "1,5 МБ", "400 КБ", never below "1 КБ". */
export function fileSizeText(size: number): string {
  if (size > 1_000_000) return (size / 1_000_000).toFixed(1).replace(".", ",") + " МБ";
  return Math.max(1, Math.round(size / 1000)) + " КБ";
}

/** "3 файла в базе знаний", or "без файлов". */
export function filesText(count: number): string {
  return count > 0
    ? `${grouped(count)} ${pluralForm(count, "файл", "файла", "файлов")} в базе знаний`
    : "без файлов";
}

/** The character an avatar draws for a letter or an emoji. */
export function avatarGlyph(avatar: AssistantAvatar | undefined, name: string): string {
  const v = avatar?.v?.trim() ?? "";
  if (avatar?.kind === "emoji") return v || "🙂";
  return (v || [...name.trim()][0] || "А").toUpperCase();
}

// ---- built-in assistants and chat seeds -----------------------------------------------------------

/** A built-in assistant as a catalogue entry. */
export function builtinEntry(b: BuiltinAssistant): AssistantRecord {
  return {
    id: b.id,
    name: b.name,
    avatar: { kind: "letter", v: [...b.name][0] ?? "", color: b.color },
    description: b.desc,
    model_id: b.model,
    meta: [],
  };
}

export const builtinById = (id: string): BuiltinAssistant | undefined => builtins.find((b) => b.id === id);

export interface AssistantChatSeed {
  assistant: string;
  model: string;
  /** The built-in assistant's first message for the composer. */
  prefill?: string;
  builtin?: { name: string; description: string; model: string };
  asst?: {
    id: string;
    name: string;
    avatar?: AssistantAvatar;
    description?: string;
    starters: string[];
    model_id: string;
    search: boolean;
  };
}

/** The seed of a chat with a built-in assistant. */
export const builtinSeed = (b: BuiltinAssistant): AssistantChatSeed => ({
  assistant: b.id,
  model: b.model,
  prefill: b.starter,
  builtin: { name: b.name, description: b.desc, model: b.model },
});

/** The seed of a chat with any other assistant; `first` is a pressed starter that goes first. */
export function assistantSeed(
  r: AssistantRecord,
  models: Record<string, unknown>,
  first?: string,
): AssistantChatSeed {
  const id = r.model_id;
  const model = id && id !== autoModelId && models[id] ? id : autoModelId;
  let starters = Array.isArray(r.starters) ? r.starters.filter((s) => typeof s === "string") : [];
  if (first !== undefined && starters.includes(first))
    starters = [first, ...starters.filter((s) => s !== first)];
  return {
    assistant: r.id,
    model,
    asst: {
      id: r.id,
      name: r.name,
      avatar: r.avatar,
      description: r.description,
      starters,
      model_id: id || autoModelId,
      search: r.search === true,
    },
  };
}

// ---- the web catalogue page ----------------------------------------------------------------------

const text = (el: Element | null | undefined): string => (el?.textContent ?? "").trim();

/** The first "#rrggbb" after "background:" in a style, else the first avatar colour. */
export function colorOfStyle(style: string | null): string {
  const m = /background(?:-color)?\s*:[^;]*?(#[0-9a-f]{6})(?![0-9a-f])/i.exec(style ?? "");
  return m ? m[1] : AVATAR_COLORS[0];
}

const LETTER = /^\p{L}$/u;

/** The avatar of a row: its colour, an image with a safe source, else the letter or the emoji. */
function avatarOf(el: Element | null, name: string): AssistantAvatar {
  const color = colorOfStyle(el?.getAttribute("style") ?? null);
  const src = el?.querySelector("img")?.getAttribute("src") ?? null;
  if (src !== null && isSafeImageSource(src.trim())) return { kind: "image", v: src.trim(), color };
  const glyph = text(el);
  if (src !== null || !glyph) return { kind: "letter", v: [...name][0] ?? "", color };
  return { kind: LETTER.test(glyph) ? "letter" : "emoji", v: glyph, color };
}

/**
 * Reads the web catalogue page into entries. The page comes from the network: it is parsed into an
 * inert document that is never put into the page (its scripts never run, its images never load), and
 * only texts, service ids and safe image sources are taken out of it.
 */
export function parseCatalogPage(html: string): AssistantRecord[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const out: AssistantRecord[] = [];
  for (const row of doc.querySelectorAll("a.ac-row")) {
    const id = rowIdOf(row.getAttribute("href"));
    if (id === null) continue;
    const body = row.querySelector(".ac-txt");
    const name = text(body?.querySelector("b, strong")) || "Ассистент";
    const meta = [...(row.querySelector(".ac-meta")?.children ?? [])]
      .filter((el) => el.tagName === "SPAN")
      .map((el) => text(el))
      .filter((s) => s !== "");
    out.push({
      id,
      name,
      description: text(body?.querySelector("small")),
      avatar: avatarOf(row.querySelector(".asst-av"), name),
      meta,
    });
  }
  return out;
}

// ---- records from the service --------------------------------------------------------------------

function readAvatar(v: unknown, name: string): AssistantAvatar {
  const a = v && typeof v === "object" ? (v as Record<string, unknown>) : {};
  const color =
    maybeText(a.color) && /^#[0-9a-f]{6}$/i.test(a.color as string) ? (a.color as string) : AVATAR_COLORS[0];
  const kind = a.kind === "emoji" || a.kind === "image" ? a.kind : "letter";
  const value = maybeText(a.v) ?? "";
  // An image avatar whose address is not a safe one draws the name's letter instead.
  if (kind === "image" && !isSafeImageSource(value)) return { kind: "letter", v: [...name][0] ?? "", color };
  return { kind, v: value, color };
}

/**
 * A record from the service, checked: an id and a name are texts, the avatar is whole and safe,
 * lists are lists. Null when the value has no id.
 */
export function readRecord(v: unknown): AssistantRecord | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  const id = maybeText(r.id);
  if (!id) return null;
  const name = maybeText(r.name) ?? "";
  return {
    ...(r as Partial<AssistantRecord>),
    id,
    name,
    avatar: readAvatar(r.avatar, name),
    starters: Array.isArray(r.starters)
      ? r.starters.filter((s): s is string => typeof s === "string")
      : undefined,
    flags: Array.isArray(r.flags)
      ? r.flags.filter(
          (f): f is { text: string } => !!f && typeof (f as { text?: unknown }).text === "string",
        )
      : undefined,
    meta: Array.isArray(r.meta) ? r.meta.filter((s): s is string => typeof s === "string") : undefined,
  };
}

export const readRecords = (list: unknown): AssistantRecord[] =>
  Array.isArray(list) ? list.map(readRecord).filter((r): r is AssistantRecord => r !== null) : [];
