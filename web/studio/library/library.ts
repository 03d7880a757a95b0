// The media library without a screen: its items and tabs, the query of a page, the names items are
// saved under, the links of the video tools' results, and the dates and sizes the cards show.
import { formatDayMonth } from "../toolText";

export type LibraryType = "image" | "video" | "audio" | "file";
export type LibraryTab = "" | LibraryType;

export interface LibraryItem {
  id: string;
  type: LibraryType;
  url: string;
  cover?: string;
  title?: string;
  chatTitle?: string;
  chatId?: string;
  source?: string;
  href?: string;
  origin?: string;
  mime?: string;
  size?: number;
  created_at?: number;
}

export interface LibraryReply {
  items: LibraryItem[];
  next?: string;
}

export const LIBRARY_TABS: readonly (readonly [LibraryTab, string])[] = [
  ["", "Все"],
  ["image", "Картинки"],
  ["video", "Видео"],
  ["audio", "Аудио"],
  ["file", "Файлы"],
];

export const TAB_KEY = "media_tab";

export const EMPTY_TEXTS: Record<LibraryTab, string> = {
  "": "Здесь появится всё, что вы создадите или загрузите: картинки, видео, музыка, озвучка и файлы из чатов.",
  image: "Картинок пока нет. Нарисуйте первую в студии картинок - она сразу появится здесь.",
  video: "Видео пока нет. Ролики из студии видео, «Режиссёра», нарезки и дубляжа соберутся здесь.",
  audio: "Аудио пока нет. Песни и озвучка, которые вы создадите, появятся здесь.",
  file: "Файлов пока нет. Документы, которые вы прикрепляете к запросам, будут здесь.",
};

export const START_BUTTONS: Record<LibraryTab, readonly ["image" | "video" | "music", string] | null> = {
  "": ["image", "Нарисовать картинку"],
  image: ["image", "Нарисовать картинку"],
  video: ["video", "Открыть «Видео»"],
  audio: ["music", "Создать песню"],
  file: null,
};

export function isLibraryTab(v: unknown): v is LibraryTab {
  return typeof v === "string" && LIBRARY_TABS.some(([t]) => t === v);
}

export function storedTab(): LibraryTab {
  try {
    const v = localStorage.getItem(TAB_KEY);
    return isLibraryTab(v) ? v : "";
  } catch {
    return "";
  }
}

export function storeTab(tab: LibraryTab): void {
  try {
    localStorage.setItem(TAB_KEY, tab);
  } catch {
    // A page storage that refuses keeps the earlier tab.
  }
}

/** The path of one page: `type` for a filtered tab, `before` for a next page; no "?" without either. */
export function libraryPath(tab: LibraryTab, cursor?: string | null): string {
  const q = new URLSearchParams();
  if (tab) q.set("type", tab);
  if (cursor) q.set("before", cursor);
  const s = q.toString();
  return s ? "/api/library?" + s : "/api/library";
}

/** Characters no file name may hold. */
const FORBIDDEN = '\\/:*?"<>|';

const DEFAULT_EXT: Record<LibraryType, string> = { image: "png", video: "mp4", audio: "mp3", file: "bin" };
const EXT = /\.([A-Za-z0-9]{1,5})(?:[?#]|$)/;

function extOf(text: string | undefined): string | null {
  if (!text) return null;
  const m = EXT.exec(text.split("#")[0]);
  return m ? m[1].toLowerCase() : null;
}

/** The name an item is saved and opened under: a clean title with its extension. */
export function libraryFileName(item: Pick<LibraryItem, "title" | "chatTitle" | "url" | "type">): string {
  const raw = item.title || item.chatTitle || "Квелт";
  const clean = Array.from(raw, (c) => (c < " " || c === "\u007f" || FORBIDDEN.includes(c) ? " " : c))
    .join("")
    .replace(/\s+/g, " ")
    .trim();
  const base = Array.from(clean).slice(0, 80).join("").trim() || "Квелт";
  const ext = extOf(item.url) ?? extOf(item.title) ?? DEFAULT_EXT[item.type] ?? "bin";
  return base.toLowerCase().endsWith("." + ext) ? base : `${base}.${ext}`;
}

/** The video hub's tabs that a result's link may name. */
export const VIDEO_TABS: ReadonlySet<string> = new Set([
  "create",
  "my",
  "director",
  "series",
  "clips",
  "dub",
  "brand",
]);

/** A job id that may go on into a tool's view and its requests. */
export const SAFE_JOB_ID = /^[A-Za-z0-9_-]{1,80}$/;

/**
 * The video tool's tab and job of a result's link; null without a tab. A job id that is no plain id
 * makes the link unusable rather than going on into the tool's paths.
 */
export function toolLink(href: string | undefined | null): { tab: string; job?: string } | null {
  if (!href) return null;
  let query: URLSearchParams;
  try {
    query = new URL(href, "https://app.invalid/").searchParams;
  } catch {
    return null;
  }
  const tab = query.get("tab");
  if (!tab || !/^[a-z]+$/.test(tab)) return null;
  const job = query.get("job");
  if (job === null || job === "") return { tab };
  return SAFE_JOB_ID.test(job) ? { tab, job } : null;
}

/** "5 мар." or "5 мар. 2025" for another year. */
export function libraryDate(ms: number | undefined, now: Date = new Date()): string {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return "";
  const year = new Date(ms).getFullYear();
  return year === now.getFullYear() ? formatDayMonth(ms) : `${formatDayMonth(ms)} ${year}`;
}

/** "1 КБ" up to "1023 КБ", then "1,5 МБ". */
export function librarySize(bytes: number): string {
  const MIB = 1024 * 1024;
  if (bytes < MIB) return `${Math.max(1, Math.round(bytes / 1024))} КБ`;
  return `${(bytes / MIB).toLocaleString("ru-RU", { maximumFractionDigits: 1 })} МБ`;
}

/** A picture stored by the service, which a new request may take as its attachment. */
export const isServicePicture = (item: LibraryItem): boolean =>
  item.type === "image" && item.url.startsWith("/api/media/");

export function itemName(item: LibraryItem): string {
  return item.title || item.chatTitle || "Без названия";
}
