// The site's theme: the palettes and fonts offered, the theme CSS and the font link that the preview
// gets while the theme is changed, and the check of a theme read from the service. Colours and font
// names end up inside a style sheet and an address, so only "#" with six hex digits and the offered
// font names are ever written there.

export interface SiteTheme {
  preset?: string;
  bg?: string;
  surface?: string;
  text?: string;
  muted?: string;
  accent?: string;
  accentText?: string;
  fontHead?: string;
  fontBody?: string;
}

export type ThemeColour = "bg" | "surface" | "text" | "muted" | "accent" | "accentText";

export interface Palette {
  id: string;
  name: string;
  colours: Record<ThemeColour, string>;
}

const palette = (
  id: string,
  name: string,
  bg: string,
  surface: string,
  text: string,
  muted: string,
  accent: string,
  accentText: string,
): Palette => ({ id, name, colours: { bg, surface, text, muted, accent, accentText } });

export const PALETTES: readonly Palette[] = [
  palette("light", "Светлая", "#FFFFFF", "#F4F4F2", "#141414", "#6B6B66", "#2563EB", "#FFFFFF"),
  palette("warm", "Тёплая", "#FBF6EF", "#F1E7DA", "#2B211A", "#7A6A5C", "#C2562D", "#FFFFFF"),
  palette("dark", "Тёмная", "#111111", "#1C1C1C", "#F2F2EE", "#A0A09A", "#D4F36B", "#111111"),
  palette("nature", "Природа", "#F5F8F3", "#E6EEE1", "#1D2A1C", "#5E6E5B", "#2F7D4A", "#FFFFFF"),
  palette("sea", "Море", "#F3F8FB", "#E1EEF5", "#0F2433", "#557083", "#0E7490", "#FFFFFF"),
  palette("beauty", "Нежная", "#FFF7F8", "#FBE8EC", "#33161D", "#86606A", "#D14D72", "#FFFFFF"),
  palette("lux", "Премиум", "#0F0F12", "#1A1A20", "#EEE8DC", "#A39E92", "#C9A45C", "#0F0F12"),
  palette("violet", "Яркая", "#FAF8FF", "#EFE9FF", "#1B1530", "#6B6385", "#7C3AED", "#FFFFFF"),
];

export const SYSTEM_FONT = "Системный";
export const FONTS: readonly string[] = [
  SYSTEM_FONT,
  "Inter",
  "Manrope",
  "Montserrat",
  "Rubik",
  "Nunito",
  "PT Sans",
  "PT Serif",
  "Lora",
  "Playfair Display",
  "Oswald",
  "Comfortaa",
];
const SERIF = new Set(["PT Serif", "Lora", "Playfair Display"]);

/** The web-font style-sheet service the theme links its fonts from (a build setting). */
export const FONT_SERVICE: string =
  (import.meta.env?.VITE_QELT_FONT_CSS as string | undefined) || "https://fonts.googleapis.com/css2";

/** What a colour picker shows for a colour the theme does not set. */
export const UNSET_THEME_COLOUR = "#888888";

const HEX = /^#[0-9A-Fa-f]{6}$/;
export const isThemeColour = (v: unknown): v is string => typeof v === "string" && HEX.test(v);
export const isThemeFont = (v: unknown): v is string => typeof v === "string" && FONTS.includes(v);

const COLOURS: readonly ThemeColour[] = ["bg", "surface", "text", "muted", "accent", "accentText"];

/**
 * A theme as the service sent it, with only the values that may go into the CSS: colours written
 * "#" and six hex digits, fonts from the offered list, a preset that names a palette.
 */
export function checkedTheme(raw: unknown): SiteTheme {
  if (!raw || typeof raw !== "object") return {};
  const r = raw as Record<string, unknown>;
  const out: SiteTheme = {};
  if (typeof r.preset === "string" && PALETTES.some((p) => p.id === r.preset)) out.preset = r.preset;
  for (const key of COLOURS) if (isThemeColour(r[key])) out[key] = (r[key] as string).toUpperCase();
  if (isThemeFont(r.fontHead)) out.fontHead = r.fontHead;
  if (isThemeFont(r.fontBody)) out.fontBody = r.fontBody;
  return out;
}

/** The text colour on the accent: dark on a light accent (luminance above 0.6), else white. */
export function accentTextFor(accent: string): string {
  if (!isThemeColour(accent)) return "#FFFFFF";
  const n = parseInt(accent.slice(1), 16);
  const luminance = (0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255)) / 255;
  return luminance > 0.6 ? "#111111" : "#FFFFFF";
}

/** The CSS font stack of a chosen font (none: the system stack). */
export function fontStack(font: string | undefined): string {
  if (!font || font === SYSTEM_FONT || !isThemeFont(font)) {
    return 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';
  }
  return SERIF.has(font) ? `"${font}", Georgia, serif` : `"${font}", system-ui, sans-serif`;
}

/** The theme's variables as one ":root{…}" rule, with only the values that are set and valid. */
export function themeCss(theme: SiteTheme): string {
  const t = checkedTheme(theme);
  const decl: Array<[string, string | undefined]> = [
    ["--c-bg", t.bg],
    ["--c-surface", t.surface],
    ["--c-text", t.text],
    ["--c-muted", t.muted],
    ["--c-accent", t.accent],
    ["--c-accent-text", t.accentText],
    ["--font-head", t.fontHead === undefined ? undefined : fontStack(t.fontHead)],
    ["--font-body", t.fontBody === undefined ? undefined : fontStack(t.fontBody)],
  ];
  return (
    ":root{" +
    decl
      .filter(([, v]) => v !== undefined)
      .map(([k, v]) => k + ":" + v)
      .join(";") +
    "}"
  );
}

/** The style-sheet address of the chosen web fonts, or null when only system fonts are chosen. */
export function fontLink(theme: SiteTheme, service: string = FONT_SERVICE): string | null {
  const fonts = [...new Set([theme.fontHead, theme.fontBody])].filter(
    (f): f is string => isThemeFont(f) && f !== SYSTEM_FONT,
  );
  if (fonts.length === 0) return null;
  const families = fonts.map((f) => "family=" + f.replace(/ /g, "+") + ":wght@400;500;600;700");
  return service + "?" + families.join("&") + "&display=swap";
}

/** The message that shows a theme in the preview without saving it. */
export function themePreviewMessage(theme: SiteTheme | null): { qeltVars: string; font: string | null } {
  return theme ? { qeltVars: themeCss(theme), font: fontLink(theme) } : { qeltVars: "", font: null };
}
