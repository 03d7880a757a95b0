// The text colour to write on a colour that comes as data (a model's, an assistant's, a voice's):
// white where it reads, else the dark ink, by the contrast ratio of WCAG 2.
const HEX6 = /^#([0-9a-f]{6})$/i;
const HEX3 = /^#([0-9a-f]{3})$/i;

/** The relative luminance of a "#rgb" or "#rrggbb" colour, or null for anything else. */
export function luminance(colour: string): number | null {
  const short = HEX3.exec(colour);
  const hex = short ? short[1].replace(/./g, (c) => c + c) : HEX6.exec(colour)?.[1];
  if (!hex) return null;
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The contrast ratio of two luminances, 1 to 21. */
export const contrastRatio = (a: number, b: number): number =>
  (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

/** The luminances of the two inks of tokens.css: --ink-on-colour-dark and --ink-on-colour-light. */
const DARK_INK = 0;
const LIGHT_INK = 1;

/**
 * The ink token for text on `background`: white wherever it reads at 4.5:1, as the program draws
 * letters on colours; else the dark ink where it stands out more.
 */
export function inkOn(background: string | null | undefined): string {
  const l = background ? luminance(background) : null;
  if (l === null) return "var(--ink-on-colour-light)";
  const light = contrastRatio(l, LIGHT_INK);
  return light < 4.5 && contrastRatio(l, DARK_INK) > light
    ? "var(--ink-on-colour-dark)"
    : "var(--ink-on-colour-light)";
}
