// Rendering of an answer while it grows. The text is cut into top-level Markdown blocks at blank
// lines outside fenced code; a block that is followed by another can no longer change, so it is
// rendered once and its nodes stay in the page, and each flush renders again only the unfinished
// tail. The cutting is incremental: only the text after the last finished block is scanned.
// When the answer is finished the page must be exactly its full render. Where the caller renders
// finished blocks as the final render would (highlighted, with formulas), the end of the stream
// renders only the last block and keeps the others: the full render of such a text is the blocks'
// renders one after another. The few constructs that span blank lines (loose lists, reference
// links, a formula or raw HTML across a blank line) make the whole text render once more instead.
// With a pace, one update renders finished blocks only for a time budget and the rest in later
// tasks: a flush that finishes many blocks at once (or the end of a fast stream) never holds the
// main thread for long. In two steps (TwoStepStream), what a change adds is rendered and parsed in
// tasks of its own and put into the page in a later one, so that the render and parse and the
// layout and paint that follow a change of the page never add up in one task.
import type { Clock } from "../core/service/clock";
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
  /** How many finished blocks are known to render alone as in the whole text (spansBlocks). */
  private spanChecked = 0;
  /** A finished block that does not: it stays finished, so the answer stays found. */
  private spanFound = false;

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
    this.spanChecked = 0;
    this.spanFound = false;
  }

  /**
   * Whether the last update's finished blocks, with `tail` after them, span blocks (spansBlocks);
   * each finished block is looked at once.
   */
  spans(tail: string): boolean {
    if (!this.spanFound) {
      if (spansBlocks(this.done, this.spanChecked)) this.spanFound = true;
      else this.spanChecked = this.done.length;
    }
    if (this.spanFound) return true;
    if (!tail.trim()) return false;
    return this.done.length ? spansBlocks([this.done[this.done.length - 1], tail], 1) : spansBlocks([tail]);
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

/** A block's render: its HTML, or the nodes already parsed from it. */
export type BlockRender = (text: string) => string | Node[];

/** Parses HTML into nodes without running anything (nodes parsed already are taken as they are). */
function nodesOf(html: string | Node[]): Node[] {
  if (typeof html !== "string") return html;
  const t = document.createElement("template");
  t.innerHTML = html;
  return [...t.content.childNodes];
}

function fragmentOf(nodes: Node[]): DocumentFragment {
  const f = document.createDocumentFragment();
  f.append(...nodes);
  return f;
}

const LIST_ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/;
const LIST_LINE = /^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)/m;
const REFERENCE = /^ {0,3}\[[^\]\n]+\]:/m;
const RAW_HTML_SPAN = /^ {0,3}<(?:pre|script|style|textarea|!--)/im;

const count = (text: string, part: string) => text.split(part).length - 1;

/**
 * Whether the blocks, each rendered alone, can differ from the render of their whole text: a list
 * continued after a blank line (one loose list), a reference definition (it links other blocks), a
 * code fence, display formula or raw HTML block left open at a block's end (the formula and code
 * finders of the renderer pair their marks over the whole text). `from` skips blocks known not to.
 */
export function spansBlocks(blocks: readonly string[], from = 0): boolean {
  for (let i = from; i < blocks.length; i++) {
    const b = blocks[i];
    if (REFERENCE.test(b) || RAW_HTML_SPAN.test(b)) return true;
    if (count(b, "```") % 2 || count(b, "$$") % 2) return true;
    if (count(b, "\\[") !== count(b, "\\]") || count(b, "\\(") !== count(b, "\\)")) return true;
    if (i > 0 && LIST_ITEM.test(b) && LIST_LINE.test(blocks[i - 1])) return true;
  }
  return false;
}

/** A finished text longer than this renders in paced blocks too (a long answer shown, or shown again). */
export const PACED_TEXT_CHARS = 8000;

/** How much rendering one task may do: blocks past the budget go in later tasks of `clock`. */
export interface RenderPace {
  clock: Clock;
  budgetMs: number;
  /** Elapsed time in milliseconds (performance.now by default). */
  now?: () => number;
  /**
   * How much text one task may put into the page (in characters of its blocks, at least one
   * block): the layout of the new content grows with it, so the rest goes in after `frame`.
   */
  putChars?: number;
  /** Runs `fn` in a task after the page's next frame (by default, in the next task of `clock`). */
  frame?: (fn: () => void) => () => void;
}

interface Waiting {
  blocks: readonly string[];
  tail: string;
  renderDone: BlockRender;
  renderTail: BlockRender;
  /** Puts in `putChars` a frame (a stream's text); a finished text shown afresh goes by the budget alone. */
  sliced: boolean;
}

/**
 * Keeps an element's content equal to the render of a growing text: finished blocks are rendered
 * once, the tail on every update, and the whole text when the answer is finished. `key` names what
 * else the render depends on (open artefact, versions); a new key renders everything again.
 * `renderDone`, where given, renders a finished block as `render` will once the answer is finished;
 * the end of the stream then keeps the finished blocks and renders only what follows them.
 * With a `pace`, blocks past its budget (and the tail after them) show a task later; `settled`
 * tells when nothing waits.
 */
export class StreamedHtml {
  private readonly splitter = new BlockSplitter();
  private readonly blockNodes: Node[][] = [];
  private tailNodes: Node[] = [];
  /** What a render from afresh replaces: it stays below the new nodes until they are all in. */
  private stale: Node[] = [];
  private key = "";
  private finalText: string | null = null;
  /** The text the streamed content was made of. */
  private shown = "";
  /** The finished blocks on the page were rendered in their final form. */
  private doneFinal = false;
  /** What the last update left for later tasks, and the cancel of the next one. */
  private waiting: Waiting | null = null;
  private cancelStep: (() => void) | null = null;

  constructor(
    private readonly el: HTMLElement,
    private readonly pace?: RenderPace,
  ) {}

  /** Nothing waits for a later task: the element shows the last update's text. */
  get settled(): boolean {
    return this.waiting === null;
  }

  /** Stops the later tasks (the element leaves the page). */
  dispose(): void {
    this.cancelStep?.();
    this.cancelStep = null;
    this.waiting = null;
  }

  update(text: string, streaming: boolean, render: BlockRender, key = "", renderDone?: BlockRender): void {
    if (key !== this.key) {
      this.key = key;
      this.clear(true);
    }
    if (!streaming) {
      if (this.finalText === text) return;
      if (this.finishStream(text, render)) return;
      this.clear(true);
      this.finalText = text;
      if (this.pace && renderDone && text.length > PACED_TEXT_CHARS && this.showPaced(text, renderDone))
        return;
      // Parsed apart from the page and then put in: the engine's parse into the element itself
      // (innerHTML) moved the scroll position of the list around it, as if the reader had scrolled.
      this.el.replaceChildren(...(text ? nodesOf(render(text)) : []));
      this.stale = [];
      return;
    }
    // After the final render, or when the text was replaced rather than extended, start afresh.
    if (this.finalText !== null || !text.startsWith(this.shown)) this.clear();
    if (this.blockNodes.length === 0) this.doneFinal = !!renderDone;
    this.shown = text;
    const { done: blocks, tail } = this.splitter.update(text);
    this.showBlocks({
      blocks,
      tail,
      renderDone: (this.doneFinal && renderDone) || render,
      renderTail: render,
      sliced: true,
    });
  }

  /**
   * What an update with `text`, `key` and `streaming` would render that is not on the page yet: the
   * finished blocks after those shown (all of them for a new key), then the tail. Null where that
   * update starts afresh otherwise (nothing shown yet, a finished text, a text that does not
   * continue the one shown) or, for the finished text, renders it whole.
   */
  upcoming(text: string, key: string, streaming: boolean): Blocks | null {
    if (!this.shown || this.finalText !== null || !text.startsWith(this.shown)) return null;
    const afresh = key !== this.key;
    if (!streaming && (afresh || !this.doneFinal)) return null;
    const { done, tail } = this.splitter.update(text);
    if (!streaming && this.splitter.spans(tail)) return null;
    return { done: afresh ? done : done.slice(this.blockNodes.length), tail };
  }

  /**
   * Renders a long finished text block by block in paced tasks, as the end of a stream does; false
   * where its blocks rendered alone would differ from its whole render.
   */
  private showPaced(text: string, renderDone: BlockRender): boolean {
    const { done: blocks, tail } = this.splitter.update(text);
    if (this.splitter.spans(tail)) {
      this.splitter.reset();
      return false;
    }
    this.doneFinal = true;
    this.shown = text;
    this.showBlocks({ blocks, tail, renderDone, renderTail: renderDone, sliced: false });
    return true;
  }

  /** Ends a streamed text by rendering only what follows its finished blocks; false where it cannot. */
  private finishStream(text: string, render: BlockRender): boolean {
    if (!this.doneFinal || this.finalText !== null || !this.shown || !text.startsWith(this.shown))
      return false;
    const { done: blocks, tail } = this.splitter.update(text);
    if (this.splitter.spans(tail)) return false;
    this.showBlocks({ blocks, tail, renderDone: render, renderTail: render, sliced: true });
    this.finalText = text;
    return true;
  }

  private showBlocks(rest: Waiting): void {
    const { blocks, tail, renderDone, renderTail } = rest;
    const now = this.pace?.now ?? (() => performance.now());
    const start = this.pace ? now() : 0;
    const first = this.blockNodes.length;
    let chars = 0;
    for (let i = first; i < blocks.length; i++) {
      // At least one block a task, so that the text always moves on.
      if (this.pace && i > first && now() - start >= this.pace.budgetMs) {
        this.wait(rest);
        return;
      }
      if (rest.sliced && this.pace?.putChars && i > first && chars >= this.pace.putChars) {
        this.wait(rest, true);
        return;
      }
      chars += blocks[i].length;
      const nodes = nodesOf(renderDone(blocks[i]));
      this.putAfterBlocks(nodes);
      this.blockNodes.push(nodes);
    }
    this.waiting = null;
    const tailNodes = tail.trim() ? nodesOf(renderTail(tail)) : [];
    this.putAfterBlocks(tailNodes);
    this.tailNodes = tailNodes;
    for (const n of this.stale) n.parentNode?.removeChild(n);
    this.stale = [];
  }

  /**
   * Puts rendered nodes after the blocks, the old tail going out in the same step (and what a render
   * from afresh replaces only once it is all in): the content never loses height while the next
   * render runs or waits, so a layout taken meanwhile (a list keeping to its bottom) never sees it
   * shorter than before.
   */
  private putAfterBlocks(nodes: Node[]): void {
    for (const n of this.tailNodes) n.parentNode?.removeChild(n);
    this.tailNodes = [];
    if (this.stale.length) this.stale[0].parentNode?.insertBefore(fragmentOf(nodes), this.stale[0]);
    else this.el.append(...nodes);
  }

  /** Leaves the blocks past the budget, and the tail, to the next task (or the one after the next frame). */
  private wait(rest: Waiting, frame = false): void {
    this.waiting = rest;
    const pace = this.pace!;
    const later = (fn: () => void) => (frame && pace.frame ? pace.frame(fn) : pace.clock.after(0, fn));
    this.cancelStep ??= later(() => {
      this.cancelStep = null;
      const w = this.waiting;
      if (w) this.showBlocks(w);
    });
  }

  /** Starts afresh; `keepShown` leaves what the element shows until the new render is all in. */
  private clear(keepShown = false): void {
    this.dispose();
    this.splitter.reset();
    this.blockNodes.length = 0;
    this.tailNodes = [];
    this.finalText = null;
    this.shown = "";
    this.doneFinal = false;
    if (keepShown && this.pace) this.stale = [...this.el.childNodes];
    else {
      this.stale = [];
      this.el.textContent = "";
    }
  }
}

/** Renders kept for a later update; past this many they are all dropped. */
const AHEAD_MAX = 256;
/** The longest a growing text waits for its renders before it goes in anyway. */
export const AHEAD_WAIT_MS = 250;

/**
 * Keeps an element equal to a streaming text as StreamedHtml does, in two steps per change: tasks
 * after the one that brings the change render what it adds and parse it into nodes not yet on the
 * page (nothing of the page changes, so no layout or paint follows them), and one more task puts
 * them in, where the layout and paint of the new content follow alone. A task then never holds the
 * main thread for the render and the paint together. The finished text goes the same way when it
 * only ends the stream (its last blocks); the first text, and a text that starts afresh, go in at
 * once.
 */
export class TwoStepStream {
  private readonly streamed: StreamedHtml;
  /** Rendered and parsed ahead: finished blocks ("d" + text) and the tail ("l" + text). */
  private readonly kept = new Map<string, Node[]>();
  private key = "";
  /** The last update's text and state: the same update again (a render for something else) changes nothing. */
  private last: { text: string; streaming: boolean } | null = null;
  private cancelPut: (() => void) | null = null;
  private lastPut = -Infinity;

  constructor(
    el: HTMLElement,
    private readonly pace: RenderPace,
    /** Called after each update put into the page. */
    private readonly afterPut: () => void = () => {},
    /** False puts every update in at once. */
    private readonly twoSteps = true,
  ) {
    // Only the two steps put a change in over several frames: at once means in the commit.
    this.streamed = new StreamedHtml(el, twoSteps ? pace : { ...pace, putChars: undefined });
  }

  /** Whether an update waits for the next task. */
  get waiting(): boolean {
    return this.cancelPut !== null;
  }

  update(
    text: string,
    streaming: boolean,
    render: (text: string) => string,
    key: string,
    renderDone: (text: string) => string,
  ): void {
    if (key === this.key && this.last?.text === text && this.last.streaming === streaming) return;
    this.last = { text, streaming };
    this.cancelPut?.();
    this.cancelPut = null;
    if (key !== this.key || this.kept.size > AHEAD_MAX) {
      this.kept.clear();
      this.key = key;
    }
    const put = () => {
      this.streamed.update(
        text,
        streaming,
        this.fromKept(streaming ? "l" : "d", render),
        key,
        this.fromKept("d", renderDone),
      );
      // What a put leaves for later frames takes its renders from here as it goes; tails rendered
      // for the updates before it are of no use any more.
      if (!streaming && this.streamed.settled) this.kept.clear();
      const tail = next && streaming ? "l" + next.tail : null;
      for (const k of this.kept.keys()) if (k[0] === "l" && k !== tail) this.kept.delete(k);
      this.lastPut = this.pace.clock.now();
      this.afterPut();
    };
    const next = this.twoSteps ? this.streamed.upcoming(text, key, streaming) : null;
    if (!next) return put();
    // Tasks of rendering ahead until all of it is ready, then one that puts it in; a text that
    // grows faster than it renders goes in, partly unrendered, once the last put is AHEAD_WAIT_MS old.
    const step = () => {
      const ready = this.renderAhead(next, streaming, render, renderDone);
      const starved = this.pace.clock.now() - this.lastPut >= AHEAD_WAIT_MS;
      this.cancelPut = this.pace.clock.after(0, () => {
        this.cancelPut = null;
        if (ready || starved) put();
        else step();
      });
    };
    // The renders wait for a task of their own too: the commit that brings the text has its own
    // layout to do (and the one that ends the stream brings the answer's actions).
    this.cancelPut = this.pace.clock.after(0, step);
  }

  /** Renders what `next` holds for the pace's budget; true once all of it is rendered. */
  private renderAhead(
    next: Blocks,
    streaming: boolean,
    render: (text: string) => string,
    renderDone: (text: string) => string,
  ): boolean {
    const now = this.pace.now ?? (() => performance.now());
    const start = now();
    const spent = () => now() - start >= this.pace.budgetMs;
    for (const block of next.done) {
      if (this.kept.has("d" + block)) continue;
      if (spent()) return false;
      this.kept.set("d" + block, nodesOf(renderDone(block)));
    }
    if (!next.tail.trim()) return true;
    // The finished text's tail is rendered as its finished blocks are; a streaming one renders
    // in its live form.
    const tailKey = (streaming ? "l" : "d") + next.tail;
    if (this.kept.has(tailKey)) return true;
    if (spent()) return false;
    this.kept.set(tailKey, nodesOf(render(next.tail)));
    return true;
  }

  dispose(): void {
    this.cancelPut?.();
    this.cancelPut = null;
    this.kept.clear();
    this.last = null;
    this.streamed.dispose();
  }

  /**
   * `render` for one put, answered from what was rendered ahead where it can be. A kept render goes
   * into the page once; an identical block of the same put (an answer repeats a separator or a
   * line) gets a copy of it.
   */
  private fromKept(kind: "d" | "l", render: (text: string) => string): BlockRender {
    const served = new Map<string, Node[]>();
    return (text) => {
      const again = served.get(kind + text);
      if (again) return again.map((n) => n.cloneNode(true));
      const nodes = this.kept.get(kind + text);
      if (nodes === undefined) return render(text);
      this.kept.delete(kind + text);
      served.set(kind + text, nodes);
      return nodes;
    };
  }
}
