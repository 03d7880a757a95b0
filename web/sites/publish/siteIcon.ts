// The site icon: what the service says of it, the rules of a letter icon (its text, colours and
// shape), and the icon picture of a chat, fetched again whenever the page event "qelt:site-icon"
// says the icon changed.
import { useEffect, useState } from "react";
import { onPageEvent, sendPageEvent } from "../../core/events";
import { useServicePicture, type ServicePicture } from "../pictures";
import { text } from "../../core/service/read";

export type IconShape = "round" | "circle" | "square";

export const ICON_SHAPES: ReadonlyArray<[IconShape, string]> = [
  ["round", "Скруглённая"],
  ["circle", "Круг"],
  ["square", "Квадрат"],
];

export interface IconSpec {
  kind: string;
  text: string;
  bg: string;
  fg: string;
  shape: IconShape;
}

export interface IconInfo {
  spec: IconSpec | null;
  /** The user set the icon (a picture or a letter). */
  custom: boolean;
  /** Background colours offered for a letter icon. */
  colors: string[];
}

/** What a letter icon change posts. */
export interface LetterIcon {
  text: string;
  bg: string;
  fg: string;
  shape: IconShape;
}

/** The picture types an icon is uploaded from. */
export const ICON_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  svg: "image/svg+xml",
  webp: "image/webp",
  gif: "image/gif",
};

export const DARK_INK = "#121212";
export const LIGHT_INK = "#FFFFFF";
/** On these backgrounds a letter is dark; on any other it is white. */
const LIGHT_BACKGROUNDS = ["#D4F36B", "#F5F0E8", "#FFFFFF"];

export const letterColor = (bg: string): string =>
  LIGHT_BACKGROUNDS.includes(bg.toUpperCase()) ? DARK_INK : LIGHT_INK;

/** The first character of a text: its first code point, so an emoji stays whole. */
export const firstLetter = (text: string): string => Array.from(text.trim())[0] ?? "";

/** At most two characters (code points). */
export const clipLetters = (text: string): string => Array.from(text).slice(0, 2).join("");

/** A title cut to 12 characters, as a phone's home screen shows it. */
export const homeScreenLabel = (title: string): string => Array.from(title).slice(0, 12).join("");

const SHAPES = new Set<string>(ICON_SHAPES.map(([id]) => id));

export function readIconInfo(v: unknown): IconInfo {
  const r = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  const s = r.spec && typeof r.spec === "object" ? (r.spec as Record<string, unknown>) : null;
  return {
    spec: s
      ? {
          kind: text(s.kind),
          text: text(s.text),
          bg: text(s.bg),
          fg: text(s.fg),
          shape: (SHAPES.has(text(s.shape)) ? s.shape : "round") as IconShape,
        }
      : null,
    custom: r.custom === true,
    colors: Array.isArray(r.colors)
      ? r.colors.filter((c): c is string => /^#[0-9A-Fa-f]{6}$/.test(text(c)))
      : [],
  };
}

/**
 * The letter icon a change posts: the current letter icon's values (else the title's first
 * character or "С", #121212, #FFFFFF, rounded) with the change applied; a new background brings its
 * letter colour. Null when the text would be blank.
 */
export function letterIcon(
  spec: IconSpec | null,
  title: string,
  change: { text?: string; bg?: string; shape?: IconShape },
): LetterIcon | null {
  const letter = spec?.kind === "letter" ? spec : null;
  const next: LetterIcon = {
    text: letter?.text || firstLetter(title) || "С",
    bg: spec?.bg || DARK_INK,
    fg: spec?.fg || LIGHT_INK,
    shape: spec?.shape || "round",
  };
  if (change.text !== undefined) next.text = clipLetters(change.text.trim());
  if (change.bg !== undefined) {
    next.bg = change.bg;
    next.fg = letterColor(change.bg);
  }
  if (change.shape !== undefined) next.shape = change.shape;
  return next.text.trim() ? next : null;
}

export const iconNote = (custom: boolean): string =>
  "Видна во вкладке браузера, в закладках и на экране телефона. Все размеры сделаем сами" +
  (custom ? "" : " - пока стоит первая буква названия") +
  ". Лучше всего подходит квадратный логотип PNG или SVG.";

export const iconPath = (chatId: string, query: string) =>
  "/api/sites/icon?chatId=" + encodeURIComponent(chatId) + (query ? "&" + query : "");

/** Tells every icon picture on the screen that the icon changed. */
export const announceIconChange = () => sendPageEvent("qelt:site-icon", null);

export interface SiteIconPicture extends ServicePicture {
  /** Grows with every icon change. */
  version: number;
}

/** The icon picture of a chat, loaded again on every "qelt:site-icon". */
export function useSiteIcon(chatId: string | null): SiteIconPicture {
  const [version, setVersion] = useState(0);
  useEffect(() => onPageEvent("qelt:site-icon", () => setVersion((v) => v + 1)), []);
  const picture = useServicePicture(chatId ? iconPath(chatId, "v=" + version) : null);
  return { ...picture, version };
}
