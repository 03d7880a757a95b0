// The address bar's text turned into a page address, and where the agent browser's native view
// goes: the panel's view area, or nowhere while one of the page's own overlays would be covered.

/** The page for texts that are not addresses; the text goes in its parameter `text`. */
export const SEARCH_PAGE: string =
  (import.meta.env?.VITE_QELT_AGENT_SEARCH as string | undefined) || "https://yandex.ru/search/";

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const HOST = /^[^/\s]+\.[a-zа-яё]{2,}(:\d+)?(\/\S*)?$/i;

export function addressToUrl(text: string, searchPage = SEARCH_PAGE): string {
  const t = text.trim();
  if (SCHEME.test(t)) return t;
  if (!/\s/.test(t) && HOST.test(t)) return t;
  const url = new URL(searchPage);
  url.searchParams.set("text", t);
  return url.toString();
}

/** The active tab's address as the field shows it while not editing. */
export function shownAddress(url: string | undefined): string {
  if (!url || url === "about:blank") return "";
  return url
    .replace(/^https?:\/\//, "")
    .replace(/^www\./, "")
    .replace(/\/$/, "");
}

/** A tab's label: the title, else the host without "www.", else "Новая вкладка". */
export function tabLabel(tab: { url: string; title: string }): string {
  if (tab.title) return tab.title;
  try {
    const host = new URL(tab.url).hostname.replace(/^www\./, "");
    if (host) return host;
  } catch {
    // not an address: the fallback below
  }
  return "Новая вкладка";
}

export const OVERLAY_SELECTOR = ".modal-bg, .modal, .palette, .picker, .ctx, .slash-menu, .overlay";

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
  visible: boolean;
}

export const HIDDEN: Placement = { x: 0, y: 0, width: 0, height: 0, visible: false };

type Box = { left: number; top: number; width: number; height: number };

const overlaps = (a: Box, b: Box) =>
  a.left < b.left + b.width &&
  b.left < a.left + a.width &&
  a.top < b.top + b.height &&
  b.top < a.top + a.height;

/** Where the native view goes for the view area `area`, given the overlays' boxes on the page. */
export function placementOf(area: Box, overlays: Box[]): Placement {
  if (area.width < 40 || area.height < 40) return HIDDEN;
  if (overlays.some((o) => o.width > 0 && o.height > 0 && overlaps(area, o))) return HIDDEN;
  return {
    x: Math.round(area.left),
    y: Math.round(area.top),
    width: Math.round(area.width),
    height: Math.round(area.height),
    visible: true,
  };
}

/** Measures the view area and the page's overlays outside `panel`. */
export function measurePlacement(area: Element, panel: Element): Placement {
  const overlays = [...document.querySelectorAll(OVERLAY_SELECTOR)]
    .filter((el) => !panel.contains(el))
    .map((el) => el.getBoundingClientRect());
  return placementOf(area.getBoundingClientRect(), overlays);
}
