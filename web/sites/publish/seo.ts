// The search settings of a site: the title and description search engines show (70 and 200
// characters), hiding the site from them, and the analytics counter's number (digits only).
export const SEO_TITLE_MAX = 70;
export const SEO_DESCRIPTION_MAX = 200;

/** Where an analytics counter is made; its code is put on every page by the service. */
export const METRIKA_SITE: string =
  (import.meta.env?.VITE_QELT_METRIKA_SITE as string | undefined) || "metrika.yandex.ru";

export interface SeoSettings {
  title: string;
  description: string;
  noindex: boolean;
}

/** The text cut to `max` characters (whole characters: an emoji or a letter outside the basic plane is one). */
export const clipTo = (text: string, max: number): string => Array.from(text).slice(0, max).join("");

/** The counter's number as typed: everything but the digits dropped. */
export const counterDigits = (text: string): string => text.replace(/\D+/g, "");

/** The length and the limit, as the counters under the fields show them. */
export const lengthCounter = (text: string, max: number): string => `${Array.from(text).length}/${max}`;

export function readSeo(v: unknown): SeoSettings {
  const s = (v && typeof v === "object" ? v : {}) as Record<string, unknown>;
  return {
    title: typeof s.title === "string" ? s.title : "",
    description: typeof s.description === "string" ? s.description : "",
    noindex: s.noindex === true,
  };
}

export function readMetrika(v: unknown): string {
  if (typeof v === "number" && Number.isInteger(v) && v >= 0) return String(v);
  return typeof v === "string" ? counterDigits(v) : "";
}
