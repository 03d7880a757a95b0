import katex from "katex";
import { placeRowsByMargin } from "./formulaRows";
import { loadMath, renderMarkdown } from "./markdown";

const typeset = (tex: string, displayMode = false) =>
  katex.renderToString(tex, {
    displayMode,
    throwOnError: false,
    strict: false,
    trust: false,
    output: "html",
  });

function parse(html: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
}

/** A style attribute as [property, value] pairs in their order. */
function decls(el: Element): [string, string][] {
  return (el.getAttribute("style") ?? "")
    .split(";")
    .filter(Boolean)
    .map((d) => d.split(":") as [string, string]);
}

const em = (value: string | undefined) => (value === undefined ? 0 : Number(value.replace(/em$/, "")));

/**
 * Where the rows of a vertical list end up, by the rules of block layout: blocks of height 0 with
 * line boxes stacked from the list's top, the bottom margin of one and the top margin of the next
 * collapsed into one (the largest positive plus the most negative), a relative offset on top.
 */
function placed(rows: Element[]): { tops: number[]; end: number } {
  const tops: number[] = [];
  let y = 0;
  let pending: number | null = null;
  for (const row of rows) {
    const d = new Map(decls(row));
    const mt = em(d.get("margin-top"));
    y += pending === null ? mt : Math.max(pending, mt, 0) + Math.min(pending, mt, 0);
    pending = em(d.get("margin-bottom"));
    tops.push(y + (d.get("position") === "relative" ? em(d.get("top")) : 0));
  }
  return { tops, end: y + (pending ?? 0) };
}

// How many rows stay positioned, inline and displayed.
const FORMULAS: [name: string, tex: string, positionedRows: number | [number, number]][] = [
  ["a fraction", String.raw`\frac{a+b}{c}`, 0],
  ["a root with an index", String.raw`\sqrt[3]{x^2+1}`, 0],
  ["scripts together, nested", String.raw`x_{i_1}^{2^k} + a'_j`, 0],
  ["a small matrix", String.raw`\begin{pmatrix}a & b\\ c & d\end{pmatrix}`, 0],
  ["accents", String.raw`\hat{x} + \vec{\bar{v}}`, 0],
  ["a wide accent drawn as SVG", String.raw`\widehat{abc}`, 1],
  ["an overline and an underline", String.raw`\overline{AB} + \underline{c}`, 0],
  // The label comes after the drawn brace.
  ["an underbrace with a label", String.raw`\underbrace{a+b+c}_{n}`, 1],
  ["a struck-out term", String.raw`\cancel{5}`, 1],
  // Displayed, the limit over the operator is painted over it, as before.
  ["limits of a sum", String.raw`\sum_{i=1}^{n} i^2`, [0, 1]],
  [
    "text over a coloured box",
    String.raw`\colorbox{yellow}{$x$} + \frac{\colorbox{red}{$\frac{1}{2}$}}{3}`,
    2,
  ],
  ["tall delimiters drawn as SVG", String.raw`\left(\begin{matrix}1\\2\\3\end{matrix}\right)`, 2],
  // Its two drawn parts keep their rows, and the glyphs above are painted after them.
  [
    "a tall brace of glyphs and drawings",
    String.raw`\left\{\begin{matrix}1\\2\\3\\4\\5\end{matrix}\right.`,
    4,
  ],
  ["a box lowered below the line", String.raw`x\raisebox{-3em}{y}`, 0],
  ["a column moved both up and down", String.raw`\begin{matrix}1\\2\\3\\4\\5\\6\\7\\8\end{matrix}`, 8],
];

describe("vertical list rows placed by margins", () => {
  test.each(FORMULAS)("%s", (_, tex, positionedRows) => {
    for (const display of [false, true]) {
      const before = parse(typeset(tex, display));
      const after = parse(placeRowsByMargin(typeset(tex, display)));
      const a = [...before.querySelectorAll("*")];
      const b = [...after.querySelectorAll("*")];
      expect(b.map((e) => e.tagName)).toEqual(a.map((e) => e.tagName));
      expect(after.textContent).toBe(before.textContent);
      let positioned = 0;
      let moved = 0;
      for (let i = 0; i < a.length; i++) {
        const isRow = a[i].parentElement?.className === "vlist";
        const names = (el: Element) => el.getAttributeNames().sort();
        expect(names(b[i])).toEqual(names(a[i]));
        for (const n of names(a[i]))
          if (n !== "style" || !isRow) expect(b[i].getAttribute(n), n).toBe(a[i].getAttribute(n));
        if (!isRow) continue;
        // The row's other properties stay as they were, in their order.
        const rest = (d: [string, string][]) =>
          d.filter(([k]) => !["top", "margin-top", "margin-bottom", "position"].includes(k));
        expect(rest(decls(b[i]))).toEqual(rest(decls(a[i])));
        if (decls(b[i]).some(([k, v]) => k === "position" && v === "relative")) positioned++;
        if (decls(a[i]).some(([k]) => k === "top")) moved++;
      }
      expect(moved).toBeGreaterThan(0);
      expect(positioned).toBe(typeof positionedRows === "number" ? positionedRows : positionedRows[+display]);
      // Each row lands where its "top" put it, and the list still ends where it starts.
      const lists = [...before.querySelectorAll(".vlist")];
      [...after.querySelectorAll(".vlist")].forEach((list, i) => {
        const rows = [...list.children];
        const was = [...lists[i].children].map((r) => em(new Map(decls(r)).get("top")));
        const now = placed(rows);
        now.tops.forEach((t, k) => expect(t).toBeCloseTo(was[k], 9));
        expect(now.end).toBeCloseTo(0, 9);
      });
    }
  });

  test("HTML without vertical lists, or no formula at all, is left as it is", () => {
    for (const html of [typeset("x+y"), "<p>top:-1em</p>", ""]) expect(placeRowsByMargin(html)).toBe(html);
  });

  test("rendered answers carry the rows placed by margins", async () => {
    await loadMath();
    const root = parse(renderMarkdown("Дробь $\\frac{1}{2}$ и $$\\sqrt{x}$$"));
    const rows = [...root.querySelectorAll(".vlist > span[style]")];
    expect(rows.length).toBeGreaterThan(0);
    for (const r of rows) expect(decls(r).map(([k]) => k)).not.toContain("top");
    expect(rows.every((r) => decls(r).some(([k]) => k === "margin-top"))).toBe(true);
  });
});
