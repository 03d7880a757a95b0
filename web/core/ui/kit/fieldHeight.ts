// The height of a text field that grows with its text. The text is measured on a hidden copy of the
// field outside the page's flow, so the field itself changes height only when its text needs another
// height: resetting the field's own height for each key press would lay out and repaint the whole box
// around it (a blurred shadow among it) on every key.

/** The styles that decide how tall a text is. */
const TEXT_STYLES = [
  "boxSizing",
  "fontFamily",
  "fontSize",
  "fontWeight",
  "fontStyle",
  "letterSpacing",
  "lineHeight",
  "paddingTop",
  "paddingBottom",
  "paddingLeft",
  "paddingRight",
  "borderTopWidth",
  "borderBottomWidth",
  "borderLeftWidth",
  "borderRightWidth",
  "borderStyle",
  "minHeight",
  "tabSize",
  "whiteSpace",
  "wordBreak",
  "overflowWrap",
] as const;

export class FieldSizer {
  private box: HTMLDivElement | null = null;
  private probe: HTMLTextAreaElement | null = null;
  private width = -1;

  /** Sets `field`'s height to its text's (or its placeholder's), at most `maxPx`; leaves it alone when that is its height now. */
  fit(field: HTMLTextAreaElement, maxPx: number): void {
    const probe = this.probeFor(field);
    const width = field.offsetWidth;
    if (width !== this.width) {
      this.width = width;
      probe.style.width = width + "px";
    }
    // An empty field shows its placeholder whole, however many lines it takes.
    probe.value = field.value || field.placeholder;
    const height = Math.min(maxPx, probe.scrollHeight) + "px";
    if (field.style.height !== height) field.style.height = height;
  }

  /** Removes the hidden copy. */
  dispose(): void {
    this.box?.remove();
    this.box = null;
    this.probe = null;
    this.width = -1;
  }

  private probeFor(field: HTMLTextAreaElement): HTMLTextAreaElement {
    if (this.probe && this.box?.isConnected) return this.probe;
    const probe = document.createElement("textarea");
    probe.rows = field.rows;
    probe.tabIndex = -1;
    probe.setAttribute("aria-hidden", "true");
    const from = getComputedStyle(field);
    for (const name of TEXT_STYLES) probe.style[name] = from[name];
    Object.assign(probe.style, { height: "auto", maxHeight: "none", overflow: "hidden" });
    // An empty box that clips the copy: nothing of it is painted or sticks out of the window, and
    // laying it out touches nothing else.
    const box = document.createElement("div");
    box.setAttribute("aria-hidden", "true");
    Object.assign(box.style, {
      position: "fixed",
      top: "0",
      left: "0",
      width: "0",
      height: "0",
      overflow: "hidden",
      visibility: "hidden",
      pointerEvents: "none",
      contain: "strict",
    });
    box.append(probe);
    document.body.append(box);
    this.box = box;
    this.probe = probe;
    this.width = -1;
    return probe;
  }
}
