// Slide decks without the screen: the choices of the form, the request, the service's reply
// checked at the boundary, the lines of the outline and the name the file is saved under.
import { api } from "../../core/service/api";
import { base64ToBytes } from "../../core/host/base64";
import { modelsById } from "../../core/catalog";
import { isText } from "../../core/service/read";

export const SLIDE_MODELS = ["claude-sonnet-5.5", "gpt-6.1", "gemini-4", "deepseek-v4.1"] as const;

export const STYLES = [
  ["business", "Деловой"],
  ["simple", "Простой"],
  ["sales", "Продающий"],
  ["study", "Учебный"],
] as const;
export type SlideStyle = (typeof STYLES)[number][0];

export const THEMES = [
  { key: "light", label: "Светлая", bg: "#F4F4F1", fg: "#121212", bar: "#D4F36B" },
  { key: "dark", label: "Тёмная", bg: "#141414", fg: "#F2F2EE", bar: "#D4F36B" },
  { key: "lime", label: "Лаймовая", bg: "#D4F36B", fg: "#121212", bar: "#121212" },
] as const;
export type SlideTheme = (typeof THEMES)[number]["key"];

export const LAYOUT_LABELS: Record<string, string> = {
  title: "Титульный",
  bullets: "Тезисы",
  two: "Два столбца",
  section: "Раздел",
  quote: "Цитата",
};

export const MIN_COUNT = 4;
export const MAX_COUNT = 15;
export const TEXT_LIMIT = 2000;

/** The offered models that the catalogue knows, in their order. */
export const presentModels = (): string[] => SLIDE_MODELS.filter((id) => modelsById[id] !== undefined);

export interface SlidesRequest {
  topic: string;
  details: string;
  count: number;
  style: SlideStyle;
  theme: SlideTheme;
  model: string;
}

export interface Slide {
  title: string;
  layout: string;
  bullets: string[];
  notes: string;
}

export interface Deck {
  title: string;
  file: string;
  slides: Slide[];
}

/** Whether the form may be sent: nothing runs and the trimmed topic has three characters. */
export const canMake = (topic: string, running: boolean): boolean =>
  !running && Array.from(topic.trim()).length >= 3;

function slideOf(v: unknown, i: number): Slide {
  const s = (v ?? {}) as Record<string, unknown>;
  if (!isText(s.title)) throw new Error(`Слайд ${i + 1}: нет заголовка`);
  return {
    title: s.title,
    layout: isText(s.layout) ? s.layout : "",
    bullets: Array.isArray(s.bullets) ? s.bullets.filter(isText) : [],
    notes: isText(s.notes) ? s.notes : "",
  };
}

/** The service's reply as a deck; a reply without a file or slides is a failure that says so. */
export function deckOf(reply: Record<string, unknown>): Deck {
  if (!isText(reply.file) || !reply.file) throw new Error("Сервис не прислал файл презентации");
  if (!Array.isArray(reply.slides)) throw new Error("Сервис не прислал слайды");
  return {
    title: isText(reply.title) ? reply.title : "",
    file: reply.file,
    slides: reply.slides.map(slideOf),
  };
}

export async function makeSlides(request: SlidesRequest): Promise<Deck> {
  return deckOf(await api("/api/tools/slides", { method: "POST", body: request }));
}

/** "Тезисы · первый · второй": the layout's label (its key when unknown) and the bullets. */
export function slideLine(slide: Slide): string {
  const label = LAYOUT_LABELS[slide.layout] ?? slide.layout;
  return slide.bullets.length > 0 ? label + " · " + slide.bullets.join(" · ") : label;
}

/** "N слайдов", with " · с заметками докладчика" when any slide has notes. */
export function deckSummary(deck: Deck): string {
  const notes = deck.slides.some((s) => s.notes.trim() !== "");
  return `${deck.slides.length} слайдов` + (notes ? " · с заметками докладчика" : "");
}

/**
 * The file name of a deck: every run of \ / : * ? " < > | becomes one space (other blanks stay),
 * trimmed and cut to 80 characters, "Презентация" when nothing is left, then ".pptx".
 */
export function deckFileName(title: string): string {
  const cut = Array.from(title.replace(/[\\/:*?"<>|]+/g, " ").trim())
    .slice(0, 80)
    .join("");
  return (cut || "Презентация") + ".pptx";
}

export const deckBytes = (deck: Deck): Uint8Array => base64ToBytes(deck.file);
