// Rendered answers of this page, so that a chat opened again shows its answers without parsing,
// highlighting and typesetting them again. Entries are found by what the render depends on (the
// message and the screen's state it shows) and kept only for the text they were made of; the least
// recently used go first once the kept HTML passes its size.

/** About 8 MB of kept HTML (two bytes a character). */
export const RENDER_CACHE_CHARS = 4_000_000;

export class RenderCache {
  private readonly entries = new Map<string, { text: string; html: string }>();
  private chars = 0;

  constructor(private readonly maxChars = RENDER_CACHE_CHARS) {}

  /** The HTML of `text` under `key`, made by `render` unless it is kept. */
  get(key: string, text: string, render: (text: string) => string): string {
    const kept = this.entries.get(key);
    if (kept && kept.text === text) {
      // Most recently used last.
      this.entries.delete(key);
      this.entries.set(key, kept);
      return kept.html;
    }
    const html = render(text);
    this.put(key, text, html);
    return html;
  }

  /** How many characters of HTML are kept. */
  get size(): number {
    return this.chars;
  }

  clear(): void {
    this.entries.clear();
    this.chars = 0;
  }

  private put(key: string, text: string, html: string): void {
    this.drop(key);
    // A render larger than the whole cache is not kept: it would push everything else out.
    if (html.length > this.maxChars) return;
    this.entries.set(key, { text, html });
    this.chars += html.length;
    for (const oldest of this.entries.keys()) {
      if (this.chars <= this.maxChars) break;
      this.drop(oldest);
    }
  }

  private drop(key: string): void {
    const kept = this.entries.get(key);
    if (!kept) return;
    this.chars -= kept.html.length;
    this.entries.delete(key);
  }
}

/** The page's rendered answers. */
export const renderedAnswers = new RenderCache();
