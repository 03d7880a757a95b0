// Finding in the project: the search over every file's lines and the quick opener's file names.

export const SEARCH_MIN = 2;
export const SEARCH_MAX = 300;
export const SEARCH_LINE_MAX = 160;
export const OPENER_MAX = 30;

export interface SearchHit {
  path: string;
  /** 1-based. */
  line: number;
  text: string;
}

/**
 * Every line that holds the query, ignoring case: paths in the given order, lines in order, at most
 * 300 hits; a query shorter than two characters (after trimming) finds nothing.
 */
export function searchFiles(
  paths: ReadonlyArray<string>,
  textOf: (path: string) => string,
  query: string,
): SearchHit[] {
  const q = query.trim().toLowerCase();
  if (q.length < SEARCH_MIN) return [];
  const hits: SearchHit[] = [];
  for (const path of paths) {
    const text = textOf(path);
    // Most files do not hold the query at all: one look at the whole text skips them.
    const lower = text.toLowerCase();
    if (!lower.includes(q)) continue;
    const lines = text.split("\n");
    const lowerLines = lower.split("\n");
    for (let i = 0; i < lines.length; i++) {
      if (!lowerLines[i].includes(q)) continue;
      hits.push({ path, line: i + 1, text: lines[i].trim().slice(0, SEARCH_LINE_MAX) });
      if (hits.length >= SEARCH_MAX) return hits;
    }
  }
  return hits;
}

/** The paths whose text holds the typed name, ignoring case, at most 30. */
export function matchPaths(paths: ReadonlyArray<string>, typed: string): string[] {
  const q = typed.toLowerCase();
  const out: string[] = [];
  for (const p of paths) {
    if (!p.toLowerCase().includes(q)) continue;
    out.push(p);
    if (out.length >= OPENER_MAX) break;
  }
  return out;
}
