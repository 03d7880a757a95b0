// Language detection of a code block that names no language, one grammar at a time, so that it can
// run in short slices between frames or whole in a worker. The language found is the one
// highlight.js's own detection picks: the highest relevance, a tie going to the grammar listed first,
// or to the base grammar of one that extends it.
import type { HLJSApi } from "highlight.js";

/** Detection reads no more than the block's first 20,000 characters; the block is highlighted whole. */
export const DETECT_LIMIT = 20_000;

export class Detection {
  private readonly sample: string;
  private readonly names: string[];
  private next = 0;
  /** The best grammar so far; none stands for plain text, which every grammar must beat. */
  private best: { language?: string; relevance: number; value: string } = { relevance: 0, value: "" };

  constructor(
    private readonly hljs: HLJSApi,
    private readonly code: string,
  ) {
    this.sample = code.length <= DETECT_LIMIT ? code : code.slice(0, DETECT_LIMIT);
    this.names = hljs.listLanguages().filter((name) => !hljs.getLanguage(name)?.disableAutodetect);
  }

  /** Tries grammars until `budgetMs` has passed (at least one); true once every grammar was tried. */
  step(budgetMs: number, now: () => number = () => performance.now()): boolean {
    const start = now();
    while (this.next < this.names.length) {
      const language = this.names[this.next++];
      try {
        const r = this.hljs.highlight(this.sample, { language, ignoreIllegals: false });
        const best = this.best;
        const wins =
          r.relevance > best.relevance ||
          (r.relevance === best.relevance &&
            best.language !== undefined &&
            this.hljs.getLanguage(best.language)?.supersetOf === language);
        if (wins) this.best = { language, relevance: r.relevance, value: r.value };
      } catch {
        // A grammar that fails on this text is not the text's language.
      }
      if (now() - start >= budgetMs) break;
    }
    return this.next >= this.names.length;
  }

  /** The block highlighted in the language found, or null when it reads best as plain text. */
  html(): string | null {
    const { language, value } = this.best;
    if (language === undefined) return null;
    if (this.code.length <= DETECT_LIMIT) return value;
    return this.hljs.highlight(this.code, { language, ignoreIllegals: true }).value;
  }
}
