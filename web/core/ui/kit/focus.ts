// Focus helpers of the kit: what Tab can reach inside a box, and giving the focus back to the control
// that had it before a dialog or a menu took it.
import { useLayoutEffect, useRef, type RefObject } from "react";

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "iframe",
  "[contenteditable='true']",
  "[tabindex]",
].join(",");

/** The elements inside `box` that Tab reaches, in document order (hidden ones left out). */
export function tabbables(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (el) => el.tabIndex >= 0 && !el.closest("[hidden], [inert]") && isShown(el),
  );
}

// Browsers answer checkVisibility; where it is missing (jsdom lays nothing out) the style decides.
function isShown(el: HTMLElement): boolean {
  if (typeof el.checkVisibility === "function") return el.checkVisibility();
  const style = getComputedStyle(el);
  return style.display !== "none" && style.visibility !== "hidden";
}

/** Moves the focus into `box`: its `[data-autofocus]` element, else the first tabbable one, else the box. */
export function focusInto(box: HTMLElement): void {
  const target = box.querySelector<HTMLElement>("[data-autofocus]") ?? tabbables(box)[0] ?? box;
  target.focus({ preventScroll: true });
}

/**
 * Keeps Tab and Shift+Tab inside `box`: from the last tabbable element to the first and back. Returns
 * true when it moved the focus.
 */
export function cycleTab(box: HTMLElement, e: { key: string; shiftKey: boolean; preventDefault(): void }) {
  if (e.key !== "Tab") return false;
  const all = tabbables(box);
  if (all.length === 0) {
    e.preventDefault();
    box.focus({ preventScroll: true });
    return true;
  }
  const first = all[0];
  const last = all[all.length - 1];
  const at = document.activeElement;
  const inside = at instanceof Node && box.contains(at);
  if (e.shiftKey && (at === first || at === box || !inside)) {
    e.preventDefault();
    last.focus();
    return true;
  }
  if (!e.shiftKey && (at === last || !inside)) {
    e.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

/**
 * While mounted, `box` holds the focus it took on mount; on unmount the focus goes back to the element
 * that had it before, when that element is still on the page and the focus has not moved on elsewhere.
 */
export function useFocusReturn(box: RefObject<HTMLElement | null>): void {
  const opener = useRef<Element | null>(null);
  useLayoutEffect(() => {
    opener.current = document.activeElement;
    const el = box.current;
    if (el && !el.contains(document.activeElement)) focusInto(el);
    return () => {
      const back = opener.current;
      const now = document.activeElement;
      const lost = !now || now === document.body || (el !== null && el.contains(now)) || !now.isConnected;
      if (lost && back instanceof HTMLElement && back.isConnected && back !== document.body) {
        back.focus({ preventScroll: true });
      }
    };
  }, [box]);
}

/**
 * Where an arrow key moves in a row or a list of `count` items from `at` (-1: none yet): the next or
 * previous one, round at the ends, Home and End to the first and the last; -1 for any other key.
 */
export function arrowStep(
  key: string,
  at: number,
  count: number,
  axis: "both" | "vertical" = "both",
): number {
  const last = count - 1;
  const next = key === "ArrowDown" || (axis === "both" && key === "ArrowRight");
  const back = key === "ArrowUp" || (axis === "both" && key === "ArrowLeft");
  if (count === 0) return -1;
  if (next) return at >= last ? 0 : at + 1;
  if (back) return at <= 0 ? last : at - 1;
  if (key === "Home") return 0;
  if (key === "End") return last;
  return -1;
}
