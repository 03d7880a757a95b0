// Answer rendering: Markdown with code blocks, formulas and citation marks becomes sanitised HTML for a
// container of the class "md". Formulas are typeset by KaTeX, which is loaded when a text first needs it.
// The sanitiser sees code blocks empty: their highlighted HTML, which highlight.js builds from escaped
// text and its own spans, goes in after it, as do the typeset formulas.
import DOMPurify from "dompurify";
import hljs from "highlight.js/lib/common";
import { Marked, type MarkedExtension, type Tokens } from "marked";
import { useSyncExternalStore } from "react";

export interface Source {
  url: string;
  title?: string;
}

/** Gives its own HTML for a code block, or "" to leave the block to the standard rendering. */
export type CodeHook = (language: string, restOfInfo: string, code: string) => string | null | undefined;

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) =>
    c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&quot;",
  );
}

// A character reference as CommonMark reads one: numeric, or a name ended by ";".
const CHAR_REF = /&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|([A-Za-z][A-Za-z0-9]{1,31}));/g;
const namedRefs = new Map<string, string>();

/** The text of a named reference, or "" when the name is not one: read by the page's own HTML parser. */
function namedRef(name: string): string {
  let text = namedRefs.get(name);
  if (text === undefined) {
    const el = document.createElement("textarea");
    el.innerHTML = `&${name};`;
    // The parser also reads a legacy name that merely starts the text ("&notit;" as "¬it;"); only a
    // name read whole, up to its ";", counts.
    text = el.value !== `&${name};` && (!el.value.endsWith(";") || name === "semi") ? el.value : "";
    if (namedRefs.size > 1000) namedRefs.clear();
    namedRefs.set(name, text);
  }
  return text;
}

/** Decodes the character references of a text once, as CommonMark does in addresses, titles and info strings. */
export function decodeRefs(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(CHAR_REF, (ref, hex?: string, dec?: string, name?: string) => {
    if (name) return namedRef(name) || ref;
    const code = hex ? parseInt(hex, 16) : Number(dec);
    return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)
      ? "\ufffd"
      : String.fromCodePoint(code);
  });
}

/* ---------------------------------------------------------------- the formula library */

type Katex = typeof import("katex").default;

let katex: Katex | null = null;
let mathLoad: Promise<void> | null = null;
const mathListeners = new Set<() => void>();

/** Starts loading KaTeX and its style sheet once per page; a failed load is forgotten and retried later. */
export function loadMath(): Promise<void> {
  if (katex) return Promise.resolve();
  mathLoad ??= Promise.all([import("katex"), import("katex/dist/katex.min.css")]).then(
    ([mod]) => {
      katex = mod.default;
      for (const notify of mathListeners) notify();
    },
    (err: unknown) => {
      mathLoad = null;
      throw err;
    },
  );
  return mathLoad;
}

function subscribeMath(notify: () => void): () => void {
  mathListeners.add(notify);
  return () => mathListeners.delete(notify);
}

/** True once the formula library has loaded; a screen that renders Markdown renders again then. */
export function useMathReady(): boolean {
  return useSyncExternalStore(subscribeMath, () => katex !== null);
}

/* ---------------------------------------------------------------- formulas and citations */

interface Formula {
  tex: string;
  display: boolean;
  /** The formula as written, put back where a placeholder lands in code or in an attribute. */
  raw: string;
}

const DISPLAY_DOLLARS = /\$\$([\s\S]+?)\$\$/g;
const DISPLAY_BRACKETS = /\\\[([\s\S]+?)\\\]/g;
const INLINE_PARENS = /\\\(([\s\S]+?)\\\)/g;
// A "$" not after a backslash, "$" or word character; a non-space first and a last character that is
// neither space, "$" nor backslash, on one line; a closing "$" not followed by a digit or another "$".
// Inside, a "$" only as "\$": the search from one "$" ends at the next, which keeps a long line with
// many prices linear.
const INLINE_DOLLAR = /(?<![\\$\w])\$([^\s$\\]|(?=[^\s$])(?:[^\n$\\]|\\.)*?[^\s$\\])\$(?![\d$])/g;
const MATH_TEST = [DISPLAY_DOLLARS, DISPLAY_BRACKETS, INLINE_PARENS, INLINE_DOLLAR].map(
  (re) => new RegExp(re.source),
);

// Fenced blocks (to the next fence or the end) and one-line inline code spans are left untouched.
const CODE_PARTS = /```[\s\S]*?(?:```|$)|`[^`\n]+`/g;

const PLACEHOLDER = /KTXM(\d+)KTX/g;

const placeholder = (n: number) => `KTXM${n}KTX`;

/** Applies `change` to the parts of the text that are not code. */
function mapProse(text: string, change: (prose: string) => string): string {
  let out = "";
  let last = 0;
  for (const m of text.matchAll(CODE_PARTS)) {
    out += change(text.slice(last, m.index)) + m[0];
    last = m.index + m[0].length;
  }
  return out + change(text.slice(last));
}

function hasFormula(text: string): boolean {
  let found = false;
  mapProse(text, (prose) => {
    found ||= MATH_TEST.some((re) => re.test(prose));
    return prose;
  });
  return found;
}

function extractFormulas(prose: string, formulas: Formula[]): string {
  const take = (raw: string, tex: string, display: boolean) => {
    formulas.push({ tex: tex.trim(), display, raw });
    const mark = placeholder(formulas.length - 1);
    return display ? `\n\n${mark}\n\n` : mark;
  };
  return prose
    .replace(DISPLAY_DOLLARS, (raw, tex: string) => take(raw, tex, true))
    .replace(DISPLAY_BRACKETS, (raw, tex: string) => take(raw, tex, true))
    .replace(INLINE_PARENS, (raw, tex: string) => take(raw, tex, false))
    .replace(INLINE_DOLLAR, (raw, tex: string) => take(raw, tex, false));
}

const CITATION = /\[(\d{1,2})\](?!\()/g;

function linkCitations(prose: string, sources: Source[]): string {
  return prose.replace(CITATION, (mark, n: string) => {
    const url = sources[Number(n) - 1]?.url;
    if (typeof url !== "string" || !url) return mark;
    return `[\\[${n}\\]](<${url.replace(/[\s<>]/g, encodeURIComponent)}>)`;
  });
}

function typeset(f: Formula): string {
  try {
    return katex!.renderToString(f.tex, {
      displayMode: f.display,
      throwOnError: false,
      strict: false,
      trust: false,
      output: "html",
    });
  } catch {
    return escapeHtml(f.tex);
  }
}

/* ---------------------------------------------------------------- code blocks and links */

const FILE_IN_INFO = /(?:path|file|title)=["']?([^\s"']+)/;
const FILE_IN_INFO_FILE_MODE = /(?:path|file|title|filename)=["']?([^\s"']+)/;
const DETECT_LIMIT = 20_000;

function highlight(code: string, language: string, fileMode: boolean, plain: boolean): string {
  if (plain) return escapeHtml(code);
  try {
    if (language && hljs.getLanguage(language)) {
      return hljs.highlight(code, { language, ignoreIllegals: true }).value;
    }
    if (fileMode) return escapeHtml(code);
    if (code.length <= DETECT_LIMIT) return hljs.highlightAuto(code).value;
    const detected = hljs.highlightAuto(code.slice(0, DETECT_LIMIT)).language;
    return detected
      ? hljs.highlight(code, { language: detected, ignoreIllegals: true }).value
      : escapeHtml(code);
  } catch {
    return escapeHtml(code);
  }
}

function codeBlock(label: string, html: string): string {
  return (
    `<div class="code"><div class="code-h"><span>${escapeHtml(label)}</span>` +
    `<button type="button" class="copy" data-copy="1">Копировать</button></div>` +
    `<pre><code class="hljs">${html}</code></pre></div>`
  );
}

function lineWord(n: number): string {
  if (n % 10 === 1 && n % 100 !== 11) return "строка";
  if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) return "строки";
  return "строк";
}

function fileCard(file: string, code: string): string {
  const name = file.replace(/^\.\//, "");
  const lines = code.split("\n").length;
  return (
    `<button type="button" class="file-card" data-open="${escapeHtml(name)}"><span class="fc-ic">&lt;/&gt;</span>` +
    `<span class="fc-t"><b>${escapeHtml(name)}</b><small>${lines} ${lineWord(lines)}</small></span>` +
    `<span class="fc-go">Открыть</span></button>`
  );
}

function cleanUrl(href: string): string | null {
  try {
    return encodeURI(href).replace(/%25/g, "%");
  } catch {
    return null;
  }
}

interface CodeToHighlight {
  code: string;
  language: string;
}

/** What one render call needs inside the renderers (rendering is synchronous, so one slot is enough). */
interface RenderContext {
  fileMode: boolean;
  plainCode: boolean;
  codeHook?: CodeHook;
  formulas: Formula[];
  /** The code blocks, highlighted once the rest is sanitised. */
  blocks: CodeToHighlight[];
  /** Marks the place of each block; random per render, so no answer can write one. */
  mark: string;
}

let ctx: RenderContext = { fileMode: false, plainCode: false, formulas: [], blocks: [], mark: "" };

function newMark(): string {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return "QCB" + words[0].toString(36) + words[1].toString(36) + "Q";
}

/** Puts formulas back as written: used in code and in attribute values, where they are never typeset. */
function asWritten(text: string): string {
  if (ctx.formulas.length === 0) return text;
  return text.replace(PLACEHOLDER, (mark, n: string) => ctx.formulas[Number(n)]?.raw ?? mark);
}

const renderer: MarkedExtension["renderer"] = {
  code({ text, lang }: Tokens.Code) {
    const info = decodeRefs(asWritten(lang ?? "")).trim();
    const code = asWritten(text);
    const [language = "", ...rest] = info.split(/\s+/);
    if (!ctx.fileMode && ctx.codeHook) {
      const own = ctx.codeHook(language, rest.join(" "), code);
      if (own) return own;
    }
    const file = (ctx.fileMode ? FILE_IN_INFO_FILE_MODE : FILE_IN_INFO).exec(info)?.[1] ?? "";
    if (ctx.fileMode && file) return fileCard(file, code);
    const label = (!ctx.fileMode && file) || language || "код";
    ctx.blocks.push({ code, language });
    return codeBlock(label, ctx.mark + (ctx.blocks.length - 1) + ctx.mark);
  },
  codespan({ text }: Tokens.Codespan) {
    return `<code>${escapeHtml(asWritten(text))}</code>`;
  },
  html({ text }: Tokens.HTML | Tokens.Tag) {
    return asWritten(text);
  },
  link({ href, title, tokens }: Tokens.Link) {
    const text = this.parser.parseInline(tokens);
    const url = cleanUrl(decodeRefs(asWritten(href)));
    if (url === null) return text;
    const titleAttr = title ? ` title="${escapeHtml(decodeRefs(asWritten(title)))}"` : "";
    return `<a href="${escapeHtml(url)}" data-ext="1"${titleAttr}>${text}</a>`;
  },
  image({ href, title, text, tokens }: Tokens.Image) {
    // The alternative text is the description's plain text: marked's text renderer gives it with
    // the characters it escaped and the author's references, all of which are read once here.
    const alt = escapeHtml(
      decodeRefs(asWritten(tokens ? this.parser.parseInline(tokens, this.parser.textRenderer) : text)),
    );
    const url = cleanUrl(decodeRefs(asWritten(href)));
    if (url === null) return alt;
    const titleAttr = title ? ` title="${escapeHtml(decodeRefs(asWritten(title)))}"` : "";
    return `<img src="${escapeHtml(url)}" alt="${alt}"${titleAttr}>`;
  },
};

const markdown = new Marked({ gfm: true, breaks: false, renderer });

const CHAT_ATTRS = ["data-copy", "data-ext", "data-art"];
const FILE_ATTRS = ["data-copy", "data-ext", "data-open"];
// Forms and their controls go, as frames, "base" and "meta" do: a form in an answer would send what
// it holds to an address of the answer's choosing when its button is pressed.
const FORBID_TAGS = ["form", "input", "select", "option", "optgroup", "datalist", "textarea"];
const FORM_ATTRS = ["form", "formaction", "formmethod", "formtarget", "formenctype", "formnovalidate"];

// The renderer's own sanitiser, so that its hook touches no other user of the library.
const purifier = DOMPurify(window);
purifier.addHook("uponSanitizeElement", (node, data) => {
  if (data.tagName === "button" && node instanceof Element && FORM_ATTRS.some((a) => node.hasAttribute(a)))
    node.remove();
});

/**
 * Renders a model answer to sanitised HTML. `sources` link the citation marks "[n]"; `fileMode` turns
 * code blocks that name a file into file cards; `plainCode` skips highlighting while a message streams;
 * `codeHook` may give its own HTML for a block (chat mode).
 */
export function renderMarkdown(
  text: string,
  sources?: Source[] | null,
  fileMode = false,
  plainCode = false,
  codeHook?: CodeHook,
): string {
  const formulas: Formula[] = [];
  let source = typeof text === "string" ? text : "";
  if (!fileMode) {
    const withMath = hasFormula(source);
    if (withMath && !katex) loadMath().catch(() => {});
    const cite = sources && sources.length > 0 ? sources : null;
    if ((withMath && katex) || cite) {
      source = mapProse(source, (prose) => {
        const out = withMath && katex ? extractFormulas(prose, formulas) : prose;
        return cite ? linkCitations(out, cite) : out;
      });
    }
  }
  // Saved and restored, so that a code hook may itself render Markdown.
  const outer = ctx;
  const blocks: CodeToHighlight[] = [];
  const mark = newMark();
  ctx = { fileMode, plainCode, codeHook, formulas, blocks, mark };
  let html: string;
  try {
    html = markdown.parse(source, { async: false });
  } catch {
    html = `<p>${escapeHtml(source)}</p>`;
  } finally {
    ctx = outer;
  }
  let clean = purifier.sanitize(html, { ADD_ATTR: fileMode ? FILE_ATTRS : CHAT_ATTRS, FORBID_TAGS });
  if (blocks.length > 0) {
    clean = clean.replace(new RegExp(mark + "(\\d+)" + mark, "g"), (m, n: string) => {
      const block = blocks[Number(n)];
      return block ? highlight(block.code, block.language, fileMode, plainCode) : m;
    });
  }
  if (formulas.length === 0) return clean;
  const typesetAt = (mark: string, n: string) => {
    const f = formulas[Number(n)];
    return f ? typeset(f) : mark;
  };
  return clean.replace(/<p>KTXM(\d+)KTX<\/p>/g, typesetAt).replace(PLACEHOLDER, typesetAt);
}
