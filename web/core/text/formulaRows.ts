// The rows of a typeset vertical list (a fraction's parts, a root's sign, scripts, accents, the
// cells of a matrix column) are blocks of height 0 that the typesetter moves by "top" under
// "position: relative". A moved row costs the engine a layer that every layout, scroll and paint of
// the page walks: a long answer with formulas had well over a thousand of them. Here each row is
// placed by its margins instead, and the style sheet keeps the rows in the flow (markdown.css).
//
// A row moved by top T gets "margin-top: T; margin-bottom: -T". The rows hold line boxes, so a
// row's own two margins never meet; the bottom margin of one row and the top margin of the next
// meet and, having opposite signs, add up: -T(k) + T(k+1). That puts each row exactly where its
// "top" did, to the engine's last unit (each length is rounded on its own and the negated one
// cancels it), and ends the list at height 0 as before, so the list's table cell keeps its size and
// baseline. The cell is a formatting root, so the first row's margin stays inside it.
//
// Some rows stay positioned (an inline "position: relative", which the style sheet yields to):
// - the rows of a list moved both up and down (a tall matrix column), where same-signed margins
//   would merge instead of adding up: they keep their "top"s;
// - a row that holds an SVG drawing, which is placed against the nearest positioned box: the row,
//   unless one of the drawing's own boxes is positioned;
// - the rows after one that holds a positioned box (a coloured box's background, a drawing, a big
//   operator): positioned boxes are painted after the others, in their order, so these rows are
//   still painted over it, as when every row was positioned (the text over its coloured box).
//
// The markup is KaTeX's own: spans and SVG drawings, class first, then style, attribute values
// escaped, no "<" or ">" in text or values. It is read with indexOf: this runs for every formula.

// Character codes read in the markup.
const QUOTE = 34;
const MINUS = 45;
const SLASH = 47;
const SEMICOLON = 59;
const P = 112;
const S = 115;
const V = 118;

const enum Box {
  Other,
  /** Positioned by KaTeX's style sheet. */
  Positioned,
  List,
  Row,
}

// The classes of the boxes that KaTeX's style sheet positions, apart from those markdown.css
// keeps in the flow.
const POSITIONED =
  /^(?:[^"]* )?(?:hide-tail|katex-stretchy|halfarrow-left|halfarrow-right|brace-left|brace-center|brace-right|delimcenter|op-symbol|accent-body|llap|rlap|clap|katex-inner|katex-rule|cd-vert-arrow|cd-label-left|cd-label-right|katex-tag)[ "]/;

interface Row {
  /** The place of the row's opening tag in the output. */
  at: number;
  /** The tag up to "top:", its value, and what follows its "em;". */
  head: string;
  top: string;
  tail: string;
  /** Stays positioned: it follows a row that holds a positioned box, or a drawing needs it. */
  positioned: boolean;
  /** Holds a positioned box. */
  holds: boolean;
}

interface List {
  rows: Row[];
  up: boolean;
  down: boolean;
  /** A row that holds a positioned box has ended. */
  after: boolean;
}

const withPosition = (head: string) => head.replace(' style="', ' style="position:relative;');

/** Writes the rows' tags; true when one of them stays positioned. */
function closeList(list: List, out: string[]): boolean {
  const mixed = list.up && list.down;
  let positioned = mixed;
  for (const r of list.rows) {
    if (mixed) {
      out[r.at] = `${withPosition(r.head)}top:${r.top}em;${r.tail}`;
    } else {
      const back = r.top.charCodeAt(0) === MINUS ? r.top.slice(1) : "-" + r.top;
      out[r.at] =
        `${r.positioned ? withPosition(r.head) : r.head}margin-top:${r.top}em;margin-bottom:${back}em;${r.tail}`;
      positioned ||= r.positioned;
    }
  }
  return positioned;
}

/** The innermost open row, or null. */
function openRow(kinds: Box[], boxes: (List | Row | null)[]): Row | null {
  for (let i = kinds.length - 1; i >= 0; i--) if (kinds[i] === Box.Row) return boxes[i] as Row | null;
  return null;
}

/** KaTeX's HTML with the moved rows of its vertical lists placed by margins (see above). */
export function placeRowsByMargin(html: string): string {
  let at = html.indexOf('<span class="vlist"');
  if (at < 0) return html;
  const out: string[] = [];
  // The open boxes from the first list on; for each, its list or row where it is one.
  const kinds: Box[] = [];
  const boxes: (List | Row | null)[] = [];
  let from = 0;
  for (; at >= 0; at = html.indexOf("<", at + 1)) {
    const c = html.charCodeAt(at + 1);
    if (c === SLASH) {
      if (html.charCodeAt(at + 2) !== S || html.charCodeAt(at + 3) !== P) continue; // "</span"
      const kind = kinds.pop();
      const box = boxes.pop();
      if (kind === Box.List) {
        if (closeList(box as List, out)) {
          const row = openRow(kinds, boxes);
          if (row) row.holds = true;
        }
      } else if (kind === Box.Row && box && ((box as Row).holds || (box as Row).positioned)) {
        (boxes[boxes.length - 1] as List).after = true;
      }
      if (kinds.length === 0) {
        // Past the outermost list: on to the next one.
        const next = html.indexOf('<span class="vlist"', at);
        if (next < 0) break;
        at = next - 1;
      }
      continue;
    }
    if (c !== S) continue;
    const end = html.indexOf(">", at);
    if (end < 0) break;
    if (html.charCodeAt(at + 2) === V) {
      // "<svg", placed absolutely against the nearest positioned box: the row keeps that place
      // unless one of the drawing's own boxes has it. (Even a drawing of a width of its own is not
      // placed where it was when it is placed against a box outside the list's table cell.)
      for (let i = kinds.length - 1; i >= 0; i--) {
        if (kinds[i] === Box.Positioned) break;
        if (kinds[i] === Box.Row) {
          const row = boxes[i] as Row | null;
          if (row) row.holds = row.positioned = true;
          break;
        }
      }
      const close = html.indexOf("</svg>", end);
      if (close < 0) break;
      at = close + 5;
      continue;
    }
    // "<span".
    const parent = kinds.length > 0 ? kinds[kinds.length - 1] : Box.Other;
    if (parent === Box.List) {
      const list = boxes[boxes.length - 1] as List;
      let row: Row | null = null;
      // The style, after a class if any, as KaTeX writes it: "top" first or after the accent's own.
      const style = html.indexOf(' style="', at);
      const top = style >= 0 && style < end ? html.indexOf("top:", style) : -1;
      if (
        top >= 0 &&
        top < end &&
        (html.charCodeAt(top - 1) === QUOTE || html.charCodeAt(top - 1) === SEMICOLON)
      ) {
        const unit = html.indexOf("em;", top);
        if (unit > 0 && unit < end) {
          out.push(html.slice(from, at), "");
          from = end;
          row = {
            at: out.length - 1,
            head: html.slice(at, top),
            top: html.slice(top + 4, unit),
            tail: html.slice(unit + 3, end),
            positioned: list.after,
            holds: false,
          };
          list.rows.push(row);
          if (row.top.charCodeAt(0) === MINUS) list.up = true;
          else if (Number(row.top) !== 0) list.down = true;
        }
      }
      kinds.push(Box.Row);
      boxes.push(row);
    } else if (html.startsWith(' class="vlist"', at + 5)) {
      kinds.push(Box.List);
      boxes.push({ rows: [], up: false, down: false, after: false });
    } else {
      let kind = Box.Other;
      if (html.startsWith(' class="', at + 5)) {
        if (POSITIONED.test(html.slice(at + 13, html.indexOf('"', at + 13) + 1))) {
          kind = Box.Positioned;
          const row = openRow(kinds, boxes);
          if (row) row.holds = true;
        }
      }
      kinds.push(kind);
      boxes.push(null);
    }
    at = end;
  }
  if (out.length === 0) return html;
  out.push(html.slice(from));
  return out.join("");
}
