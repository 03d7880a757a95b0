// The builder's column widths, kept in the page storage under "qelt-sb-layout" and merged over the
// defaults, so that a damaged or partial value never breaks the screen.
import { readStorage, writeStorage } from "../../core/ui/prefs";

export const LAYOUT_KEY = "qelt-sb-layout";

export interface SiteBuilderLayout {
  chat: number;
  aside: number;
  chatHidden: boolean;
}

export const DEFAULT_WIDTH = 360;
export const CHAT_RANGE: readonly [number, number] = [280, 640];
export const ASIDE_RANGE: readonly [number, number] = [300, 620];
export const DEFAULT_LAYOUT: SiteBuilderLayout = {
  chat: DEFAULT_WIDTH,
  aside: DEFAULT_WIDTH,
  chatHidden: false,
};

export const clampWidth = (value: number, [lo, hi]: readonly [number, number]) =>
  Math.round(Math.min(hi, Math.max(lo, value)));

export function readLayout(): SiteBuilderLayout {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStorage(LAYOUT_KEY) ?? "null");
  } catch {
    return { ...DEFAULT_LAYOUT };
  }
  const s = stored && typeof stored === "object" ? (stored as Record<string, unknown>) : {};
  const width = (v: unknown, range: readonly [number, number]) =>
    typeof v === "number" && Number.isFinite(v) ? clampWidth(v, range) : DEFAULT_WIDTH;
  return {
    chat: width(s.chat, CHAT_RANGE),
    aside: width(s.aside, ASIDE_RANGE),
    chatHidden: typeof s.chatHidden === "boolean" ? s.chatHidden : false,
  };
}

export function writeLayout(layout: SiteBuilderLayout): void {
  writeStorage(LAYOUT_KEY, JSON.stringify(layout));
}
