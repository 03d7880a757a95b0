// Keeps what the reader looks at in place while content above it changes height: groups the
// browser skipped get their real height as they come near, answers far up render their Markdown,
// pictures and formulas arrive. Not every engine anchors scrolling by itself, so the list does it:
// it notes the first message in view on each scroll and, once the content has been laid out
// again, scrolls by however far that message moved within the content. Its place is kept in the
// content's own coordinates, so a scroll the list has not been told of yet (the engine reports it
// after the layout that follows it) is never taken for a change of the content.

/** A message and its place from the top of the scrolled content, as last seen. */
export interface SeenPlace {
  node: Element;
  at: number;
}

const placeOf = (scroller: Element, node: Element) =>
  node.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;

/** A node and its place in the content now. */
export const placeIn = (scroller: Element, node: Element): SeenPlace => ({
  node,
  at: placeOf(scroller, node),
});

/**
 * The first message at least partly in view: the group by bisection over the list's children (in
 * order from the top; the groups off screen are not laid out inside), then the message in it.
 */
export function firstSeen(scroller: Element, list: Element): SeenPlace | null {
  const top = scroller.getBoundingClientRect().top;
  const groups = list.children;
  let lo = 0;
  let hi = groups.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (groups[mid].getBoundingClientRect().bottom > top) {
      found = mid;
      hi = mid - 1;
    } else lo = mid + 1;
  }
  if (found < 0) return null;
  const group = groups[found];
  const node =
    [...group.querySelectorAll("[data-msg]")].find((m) => m.getBoundingClientRect().bottom > top) ?? group;
  return placeIn(scroller, node);
}

/**
 * Scrolls by as far as the message seen moved within the content, if it is still in the list;
 * with `follow` false only notes its new place (the caller has kept the view in place itself).
 */
export function keepSeen(scroller: HTMLElement, seen: SeenPlace, follow = true): void {
  if (!seen.node.isConnected) return;
  const at = placeOf(scroller, seen.node);
  const moved = at - seen.at;
  seen.at = at;
  if (!follow) return;
  if (Math.abs(moved) >= 0.5) scroller.scrollTop += moved;
}
