// Rendering of an answer while it grows. The text is cut into top-level Markdown blocks at blank
// lines outside fenced code; a block that is followed by another can no longer change, so it is
// rendered once and its nodes stay in the page, and each flush renders again only the unfinished
// tail. The cutting is incremental: only the text after the last finished block is scanned. When the
// answer is finished the whole text is rendered once more, so the final page is exactly the full
// render (the few constructs that span blank lines, such as loose lists, look right again then).
import { closesFence, openingFence } from "./artifacts";

export interface Blocks {
  /** Finished blocks, in order; the list only grows while the text grows. */
  done: string[];
  /** The text after the last finished block. */
  tail: string;
}

export class BlockSplitter {
  private text = "";
  private done: string[] = [];
  /** Where the tail starts. */
  private blockStart = 0;
  /** Where the next line to scan starts (always at a line start). */
  private scan = 0;
  /** The open fence's mark, while the scan is inside a fenced block. */
  private fence: string | null = null;
  /** The scan passed a blank line outside a fence since the tail's last text line. */
  private blank = false;

  /** The blocks of `text`; a text that does not continue the previous one starts afresh. */
  update(text: string): Blocks {
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    for (;;) {
      const nl = text.indexOf("\n", this.scan);
      if (nl < 0) break;
      this.line(text.slice(this.scan, nl), this.scan);
      this.scan = nl + 1;
    }
    // The line being written already shows whether it starts a new block.
    if (this.fence === null && this.scan < text.length && /^\S/.test(text.slice(this.scan, this.scan + 1)))
      this.cutBefore(this.scan);
    return { done: this.done, tail: text.slice(this.blockStart) };
  }

  reset(): void {
    this.text = "";
    this.done = [];
    this.blockStart = 0;
    this.scan = 0;
    this.fence = null;
    this.blank = false;
  }

  /** After a blank line, the block before `at` is finished. */
  private cutBefore(at: number): void {
    if (!this.blank || at <= this.blockStart) return;
    this.done = [...this.done, this.text.slice(this.blockStart, at)];
    this.blockStart = at;
  }

  private line(line: string, at: number): void {
    if (this.fence !== null) {
      if (closesFence(line, this.fence)) this.fence = null;
      return;
    }
    if (line.trim() === "") {
      this.blank = true;
      return;
    }
    // A line that starts at the margin after a blank line begins a new block; an indented one may
    // continue a list item or be indented code, so it stays with the block before it.
    if (!/^\s/.test(line)) this.cutBefore(at);
    this.blank = false;
    const open = openingFence(line);
    if (open) this.fence = open.mark;
  }
}

/** Parses HTML into nodes without running anything. */
function nodesOf(html: string): Node[] {
  const t = document.createElement("template");
  t.innerHTML = html;
  return [...t.content.childNodes];
}

/**
 * Keeps an element's content equal to the render of a growing text: finished blocks are rendered
 * once, the tail on every update, and the whole text when the answer is finished. `key` names what
 * else the render depends on (open artefact, versions); a new key renders everything again.
 */
export class StreamedHtml {
  private readonly splitter = new BlockSplitter();
  private readonly blockNodes: Node[][] = [];
  private tailNodes: Node[] = [];
  private key = "";
  private finalText: string | null = null;
  /** The text the streamed content was made of. */
  private shown = "";

  constructor(private readonly el: HTMLElement) {}

  update(text: string, streaming: boolean, render: (text: string) => string, key = ""): void {
    if (key !== this.key) {
      this.key = key;
      this.clear();
    }
    if (!streaming) {
      if (this.finalText === text) return;
      this.clear();
      this.finalText = text;
      this.el.innerHTML = text ? render(text) : "";
      return;
    }
    // After the final render, or when the text was replaced rather than extended, start afresh.
    if (this.finalText !== null || !text.startsWith(this.shown)) this.clear();
    this.shown = text;
    const { done: blocks, tail } = this.splitter.update(text);
    for (const n of this.tailNodes) n.parentNode?.removeChild(n);
    this.tailNodes = [];
    for (let i = this.blockNodes.length; i < blocks.length; i++) {
      const nodes = nodesOf(render(blocks[i]));
      this.el.append(...nodes);
      this.blockNodes.push(nodes);
    }
    if (tail.trim()) {
      this.tailNodes = nodesOf(render(tail));
      this.el.append(...this.tailNodes);
    }
  }

  private clear(): void {
    this.splitter.reset();
    this.blockNodes.length = 0;
    this.tailNodes = [];
    this.finalText = null;
    this.shown = "";
    this.el.textContent = "";
  }
}
