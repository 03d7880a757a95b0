// Bringing a message found by search into view: the chat screen takes the pending search hit of
// its chat and scrolls to the message, which is marked for a moment, with the matched text
// selected and highlighted.
import { pageClock } from "../core/service/clock";

export const HIT_MARK_MS = 2_500;
/** The event that asks an answer's text to render at once (the message list listens). */
export const RENDER_NOW_EVENT = "qelt:render-now";
export const HIT_HIGHLIGHT_MS = 6_000;
export const HIT_NAME = "search-hit";

const fold = (s: string) => s.toLowerCase().replace(/ё/g, "е");

interface HighlightApi {
  CSS?: { highlights?: Map<string, unknown> };
  Highlight?: new (...ranges: Range[]) => unknown;
}

/** The first text node of `root` that holds `query` (lower-cased, "ё" read as "е"), as a range. */
export function findText(root: Element, query: string): Range | null {
  const want = fold(query.trim());
  if (want.length < 2) return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = fold(node.nodeValue ?? "").indexOf(want);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + want.length);
    return range;
  }
  return null;
}

/** Scrolls the message (or its match) to the middle of the list and marks it; false when it is not on the page. */
export function focusMessage(messageId: string, query = ""): boolean {
  const el = [...document.querySelectorAll<HTMLElement>("[data-msg]")].find(
    (e) => e.dataset.msg === messageId,
  );
  if (!el) return false;
  // An answer far from the viewport may still show its plain text: it renders first, so that the
  // match selected below stays in the page.
  el.dispatchEvent(new Event(RENDER_NOW_EVENT));
  const range = findText(el, query);
  if (range) {
    const sel = window.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(range);
    const { CSS: css, Highlight } = globalThis as HighlightApi;
    if (css?.highlights && typeof Highlight === "function") {
      const highlights = css.highlights;
      highlights.set(HIT_NAME, new Highlight(range));
      pageClock.after(HIT_HIGHLIGHT_MS, () => highlights.delete(HIT_NAME));
    }
  }
  const target = range?.startContainer.parentElement ?? el;
  target.scrollIntoView?.({ block: "center" });
  el.classList.add("msg-hit");
  pageClock.after(HIT_MARK_MS, () => el.classList.remove("msg-hit"));
  return true;
}
