// Answer rendering: Markdown with code blocks, formulas and citation marks becomes sanitised HTML for a
// container of the class "md". Formulas are typeset by KaTeX, which is loaded when a text first needs it.
// The sanitiser sees code blocks empty: their highlighted HTML, which highlight.js builds from escaped
// text and its own spans, goes in after it, as do the typeset formulas. A finished block that names no
// language shows escaped until its language is detected away from the frame (see below).
import DOMPurify, { type DOMPurify as Purifier } from "dompurify";
import hljs from "highlight.js/lib/common";
import { Marked, type MarkedExtension, type Token, type Tokens } from "marked";
import { useSyncExternalStore } from "react";
import { Detection } from "./autoHighlight";
import { placeRowsByMargin } from "./formulaRows";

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
}

interface FormulaToken {
  type: "formula";
  raw: string;
  tex: string;
  display: boolean;
}

// A "$" not after a backslash, "$" or word character; a non-space first and a last character that is
// neither space, "$" nor backslash, on one line; a closing "$" not followed by a digit or another "$".
// Inside, a "$" only as "\$": the search from one "$" ends at the next, which keeps a long line with
// many prices linear.
const INLINE_DOLLAR_BODY = String.raw`\$([^\s$\\]|(?=[^\s$])(?:[^\n$\\]|\\.)*?[^\s$\\])\$(?![\d$])`;
const MATH_TEST = [
  /\$\$[\s\S]+?\$\$/,
  /\\\[[\s\S]+?\\\]/,
  /\\\([\s\S]+?\\\)/,
  new RegExp(String.raw`(?<![\\$\w])` + INLINE_DOLLAR_BODY),
];

// Formulas are tokens of the Markdown parser, so that code of every kind (fenced with backquotes or
// tildes, indented, code spans of any length) is never searched for them, and a display formula
// stays inside the list item, quote or table cell it was written in.
// A display formula that starts a block and ends its line is a block of its own.
const DISPLAY_BLOCK = /^ {0,3}(?:\$\$([\s\S]+?)\$\$|\\\[([\s\S]+?)\\\])[ \t]*(?:\n|$)/;
// Where a display formula's line cuts a paragraph short; the search ends at the paragraph's end.
const DISPLAY_BLOCK_START = /\n(?: {0,3}(\$\$|\\\[)|[ \t]*(?:\n|$))/;
// At the place the inline lexer has reached: a display formula, "\(...\)", or a "$" formula.
const INLINE_FORMULA = new RegExp(
  String.raw`^(?:\$\$([\s\S]+?)\$\$|\\\[([\s\S]+?)\\\]|\\\(([\s\S]+?)\\\)|` + INLINE_DOLLAR_BODY + ")",
);
const NOT_BEFORE_DOLLAR = /[\\$\w]/;
const CITATION = /^\[(\d{1,2})\](?!\()/;

function hasFormula(text: string): boolean {
  return MATH_TEST.some((re) => re.test(text));
}

/** Renders inline tokens of a place that takes no blocks (a table cell, a heading): formulas inline. */
function inlineOnly(parser: { parseInline(tokens: Token[]): string }, tokens: Token[]): string {
  const outer = ctx.inlineOnly;
  ctx.inlineOnly = true;
  try {
    return parser.parseInline(tokens);
  } finally {
    ctx.inlineOnly = outer;
  }
}

const formulaExtensions: MarkedExtension = {
  extensions: [
    {
      name: "formula",
      level: "block",
      start(src: string) {
        if (!ctx.math) return undefined;
        const m = DISPLAY_BLOCK_START.exec(src);
        return m?.[1] ? m.index + 1 : undefined;
      },
      tokenizer(src: string): FormulaToken | undefined {
        if (!ctx.math || !/^ {0,3}[$\\]/.test(src)) return undefined;
        const m = DISPLAY_BLOCK.exec(src);
        if (!m) return undefined;
        return { type: "formula", raw: m[0], tex: (m[1] ?? m[2]).trim(), display: true };
      },
      renderer(token) {
        const f = token as FormulaToken;
        if (ctx.asText) return f.raw;
        ctx.formulas.push({ tex: f.tex, display: f.display && !ctx.inlineOnly });
        return ctx.formulaMark + (ctx.formulas.length - 1) + ctx.formulaMark;
      },
    },
    {
      name: "formula",
      level: "inline",
      start(src: string) {
        if (!ctx.math) return undefined;
        const at = src.indexOf("$");
        return at < 0 ? undefined : at;
      },
      tokenizer(src: string, tokens: Token[]): FormulaToken | undefined {
        const first = src.charCodeAt(0);
        if (!ctx.math || (first !== 36 && first !== 92)) return undefined; // "$" or "\"
        const m = INLINE_FORMULA.exec(src);
        if (!m) return undefined;
        const dollar = m[4] !== undefined;
        if (dollar && NOT_BEFORE_DOLLAR.test(tokens.at(-1)?.raw.at(-1) ?? "")) return undefined;
        const display = m[1] !== undefined || m[2] !== undefined;
        return { type: "formula", raw: m[0], tex: (m[1] ?? m[2] ?? m[3] ?? m[4]).trim(), display };
      },
    },
    {
      name: "citation",
      level: "inline",
      tokenizer(src: string): Tokens.Link | undefined {
        if (!ctx.sources || src.charCodeAt(0) !== 91) return undefined; // "["
        const m = CITATION.exec(src);
        const url = m && ctx.sources[Number(m[1]) - 1]?.url;
        if (!m || typeof url !== "string" || !url) return undefined;
        const text: Tokens.Text = { type: "text", raw: m[0], text: m[0] };
        return {
          type: "link",
          raw: m[0],
          href: url,
          title: null,
          text: m[0],
          tokens: [text],
          citation: true,
        } as Tokens.Link;
      },
    },
  ],
};

function typeset(f: Formula): string {
  try {
    return placeRowsByMargin(
      katex!.renderToString(f.tex, {
        displayMode: f.display,
        throwOnError: false,
        strict: false,
        trust: false,
        output: "html",
      }),
    );
  } catch {
    return escapeHtml(f.tex);
  }
}

/* ---------------------------------------------------------------- code blocks and links */

const FILE_IN_INFO = /(?:path|file|title)=["']?([^\s"']+)/;
const FILE_IN_INFO_FILE_MODE = /(?:path|file|title|filename)=["']?([^\s"']+)/;

/* ---------------------------------------------------------------- detection of a block's language */

// Detecting the language of a finished block that names none tries every grammar over up to 20,000
// characters, hundreds of milliseconds for a long block. The render shows such a block escaped at
// once and detection runs in a worker (or, where no worker starts, a few grammars per task between
// frames); its result goes into the blocks on the page and into a cache that later renders use.

interface DetectJob {
  id: string;
  code: string;
  /** The detection in progress on the main thread. */
  detection?: Detection;
}

const SLICE_MS = 4;
const WORKER_START_MS = 5000;
const CACHE_ENTRIES = 64;

/** Highlighted HTML of blocks already detected, by their code; the oldest go first. */
const detected = new Map<string, string>();
const jobsByCode = new Map<string, DetectJob>();
const jobsById = new Map<string, DetectJob>();
/** Jobs for the main thread, in order. */
const sliceQueue: DetectJob[] = [];
let slicing = false;
/** The detection worker: undefined until first needed, null where none can run. */
let worker: Worker | null | undefined;

/** The results by detection id, for HTML made before a detection ended and put on the page after it. */
const finishedById = new Map<string, string>();
let insertions: MutationObserver | null = null;

/** Puts finished results into the waiting blocks at or under `root`. */
function fillWaiting(root: Element | Document): void {
  const waiting =
    root.nodeType === 1 && (root as Element).matches("code[data-hl]")
      ? [root as Element]
      : root.querySelectorAll("code[data-hl]");
  for (const el of waiting) {
    const html = finishedById.get(el.getAttribute("data-hl")!);
    if (html === undefined) continue;
    el.innerHTML = html;
    el.removeAttribute("data-hl");
  }
}

// A screen may keep rendered HTML and show it again later (a chat opened again): blocks in it that
// still wait for a detection that has ended are filled as they reach the page, before it paints.
function watchInsertions(): void {
  if (insertions || typeof MutationObserver === "undefined") return;
  insertions = new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.nodeType === 1) fillWaiting(n as Element);
    // Drops the records of the filling itself.
    insertions!.takeRecords();
  });
  insertions.observe(document.documentElement, { childList: true, subtree: true });
}

function finishDetection(id: string, html: string | null): void {
  const job = jobsById.get(id);
  if (!job) return;
  jobsById.delete(id);
  jobsByCode.delete(job.code);
  const out = html ?? escapeHtml(job.code);
  detected.set(job.code, out);
  if (detected.size > CACHE_ENTRIES) detected.delete(detected.keys().next().value!);
  finishedById.set(id, out);
  if (finishedById.size > CACHE_ENTRIES) finishedById.delete(finishedById.keys().next().value!);
  if (typeof document === "undefined") return;
  watchInsertions();
  fillWaiting(document);
  // What waited anywhere on the page is filled now; the records of that filling need no look.
  insertions?.takeRecords();
}

function runSlice(): void {
  const job = sliceQueue[0];
  if (!job) {
    slicing = false;
    return;
  }
  job.detection ??= new Detection(hljs, job.code);
  let html: string | null | undefined;
  try {
    if (job.detection.step(SLICE_MS)) html = job.detection.html();
  } catch {
    html = null;
  }
  if (html !== undefined) {
    sliceQueue.shift();
    finishDetection(job.id, html);
  }
  setTimeout(runSlice, 0);
}

function detectOnMainThread(job: DetectJob): void {
  sliceQueue.push(job);
  if (slicing) return;
  slicing = true;
  setTimeout(runSlice, 0);
}

function detectionWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker =
      typeof Worker === "undefined"
        ? null
        : new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module" });
  } catch {
    worker = null;
  }
  if (!worker) return null;
  const own = worker;
  let ready = false;
  // A worker that cannot load, fails, or has not said it runs within a few seconds hands its blocks
  // to the main thread, and so do later ones.
  const fail = () => {
    if (worker !== own) return;
    own.terminate();
    worker = null;
    for (const job of jobsById.values()) if (!sliceQueue.includes(job)) detectOnMainThread(job);
  };
  setTimeout(() => ready || fail(), WORKER_START_MS);
  own.onmessage = ({ data }: MessageEvent<{ ready?: true; id?: string; html?: string | null }>) => {
    ready = true;
    if (data.id !== undefined) finishDetection(data.id, data.html ?? null);
  };
  own.onerror = (e) => {
    e.preventDefault();
    fail();
  };
  return own;
}

/** The block's HTML when its language is known already, else the id of the detection that will give it. */
function detectLater(code: string): { html: string } | { id: string } {
  const html = detected.get(code);
  if (html !== undefined) return { html };
  let job = jobsByCode.get(code);
  if (!job) {
    job = { id: newMark("h"), code };
    jobsByCode.set(code, job);
    jobsById.set(job.id, job);
    const w = detectionWorker();
    if (w) w.postMessage({ id: job.id, code });
    else detectOnMainThread(job);
  }
  return { id: job.id };
}

/** A block's "code" element with its content: highlighted, escaped, or escaped until detection ends. */
function highlight(code: string, language: string, fileMode: boolean, plain: boolean): string {
  const open = `<code class="hljs">`;
  if (plain) return open + escapeHtml(code);
  try {
    if (language && hljs.getLanguage(language)) {
      return open + hljs.highlight(code, { language, ignoreIllegals: true }).value;
    }
    if (fileMode) return open + escapeHtml(code);
    const later = detectLater(code);
    return "html" in later
      ? open + later.html
      : `<code class="hljs" data-hl="${later.id}">` + escapeHtml(code);
  } catch {
    return open + escapeHtml(code);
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
  /** Formulas are read (the text has one and the library is loaded). */
  math: boolean;
  /** The sources that citation marks link to, when there are any. */
  sources: Source[] | null;
  /** Formulas render as written: in an image's alternative text. */
  asText: boolean;
  /** Display formulas render inline: in a table cell or a heading. */
  inlineOnly: boolean;
  formulas: Formula[];
  /** The code blocks, highlighted once the rest is sanitised. */
  blocks: CodeToHighlight[];
  /** Mark the place of each block and each formula; random per render, so no answer can write one. */
  mark: string;
  formulaMark: string;
}

let ctx: RenderContext = {
  fileMode: false,
  plainCode: false,
  math: false,
  sources: null,
  asText: false,
  inlineOnly: false,
  formulas: [],
  blocks: [],
  mark: "",
  formulaMark: "",
};

function newMark(kind: string): string {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return kind + words[0].toString(36) + words[1].toString(36) + "Q";
}

const isDisplay = (t: Token) => t.type === "formula" && (t as FormulaToken).display;

const renderer: MarkedExtension["renderer"] = {
  code({ text, lang }: Tokens.Code) {
    const info = decodeRefs(lang ?? "").trim();
    const [language = "", ...rest] = info.split(/\s+/);
    if (!ctx.fileMode && ctx.codeHook) {
      const own = ctx.codeHook(language, rest.join(" "), text);
      if (own) return own;
    }
    const file = (ctx.fileMode ? FILE_IN_INFO_FILE_MODE : FILE_IN_INFO).exec(info)?.[1] ?? "";
    if (ctx.fileMode && file) return fileCard(file, text);
    const label = (!ctx.fileMode && file) || language || "код";
    ctx.blocks.push({ code: text, language });
    return codeBlock(label, ctx.mark + (ctx.blocks.length - 1) + ctx.mark);
  },
  heading({ tokens, depth }: Tokens.Heading) {
    return `<h${depth}>${inlineOnly(this.parser, tokens)}</h${depth}>\n`;
  },
  tablecell({ tokens, header, align }: Tokens.TableCell) {
    const tag = header ? "th" : "td";
    return `<${tag}${align ? ` align="${align}"` : ""}>${inlineOnly(this.parser, tokens)}</${tag}>\n`;
  },
  codespan({ text }: Tokens.Codespan) {
    return `<code>${escapeHtml(text)}</code>`;
  },
  // A display formula written inside a paragraph's text leaves the paragraph, which goes on after it.
  paragraph({ tokens }: Tokens.Paragraph) {
    if (!tokens.some(isDisplay)) return false;
    let out = "";
    let run: Token[] = [];
    const flush = () => {
      if (run.some((t) => t.raw.trim())) out += `<p>${this.parser.parseInline(run)}</p>\n`;
      run = [];
    };
    for (const t of tokens) {
      if (!isDisplay(t)) {
        run.push(t);
        continue;
      }
      flush();
      out += this.parser.parseInline([t]);
    }
    flush();
    return out;
  },
  link({ href, title, tokens, ...token }: Tokens.Link) {
    const text = this.parser.parseInline(tokens);
    // A citation's address is the source's own, not Markdown to be read.
    const url = cleanUrl("citation" in token ? href : decodeRefs(href));
    if (url === null) return text;
    const titleAttr = title ? ` title="${escapeHtml(decodeRefs(title))}"` : "";
    return `<a href="${escapeHtml(url)}" data-ext="1"${titleAttr}>${text}</a>`;
  },
  image({ href, title, text, tokens }: Tokens.Image) {
    // The alternative text is the description's plain text: marked's text renderer gives it with
    // the characters it escaped and the author's references, all of which are read once here.
    let plain = text;
    if (tokens) {
      const outer = ctx.asText;
      ctx.asText = true;
      plain = this.parser.parseInline(tokens, this.parser.textRenderer);
      ctx.asText = outer;
    }
    const alt = escapeHtml(decodeRefs(plain));
    const url = cleanUrl(decodeRefs(href));
    if (url === null) return alt;
    const titleAttr = title ? ` title="${escapeHtml(decodeRefs(title))}"` : "";
    return `<img src="${escapeHtml(url)}" alt="${alt}"${titleAttr}>`;
  },
};

const markdown = new Marked({ gfm: true, breaks: false, renderer }, formulaExtensions);

const CHAT_ATTRS = ["data-copy", "data-ext", "data-art"];
const FILE_ATTRS = ["data-copy", "data-ext", "data-open"];
// Forms and their controls go, as frames, "base" and "meta" do: a form in an answer would send what
// it holds to an address of the answer's choosing when its button is pressed.
const FORBID_TAGS = ["form", "input", "select", "option", "optgroup", "datalist", "textarea"];
const FORM_ATTRS = ["form", "formaction", "formmethod", "formtarget", "formenctype", "formnovalidate"];

// The renderer's own sanitisers, so that the hook touches no other user of the library. A hook costs
// a call for every node, so the one with it sanitises only HTML that can hold a form attribute. They
// are made on first use: a module that only imports this one may run where there is no window.
let sanitisers: { plain: Purifier; forms: Purifier } | null = null;
function sanitiserFor(html: string): Purifier {
  if (!sanitisers) {
    const forms = DOMPurify(window);
    forms.addHook("uponSanitizeElement", (node, data) => {
      // A "button" is always an element (the check reads no global, which a window of jsdom lacks).
      if (data.tagName === "button" && FORM_ATTRS.some((a) => (node as Element).hasAttribute(a)))
        (node as Element).remove();
    });
    sanitisers = { plain: DOMPurify(window), forms };
  }
  return /form/i.test(html) ? sanitisers.forms : sanitisers.plain;
}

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
  const source = typeof text === "string" ? text : "";
  const withMath = !fileMode && hasFormula(source);
  if (withMath && !katex) loadMath().catch(() => {});
  // Saved and restored, so that a code hook may itself render Markdown.
  const outer = ctx;
  const blocks: CodeToHighlight[] = [];
  const formulas: Formula[] = [];
  const mark = newMark("QCB");
  const formulaMark = newMark("QFM");
  ctx = {
    fileMode,
    plainCode,
    codeHook,
    math: withMath && katex !== null,
    sources: !fileMode && sources && sources.length > 0 ? sources : null,
    asText: false,
    inlineOnly: false,
    formulas,
    blocks,
    mark,
    formulaMark,
  };
  let html: string;
  try {
    html = markdown.parse(source, { async: false });
  } catch {
    html = `<p>${escapeHtml(source)}</p>`;
  } finally {
    ctx = outer;
  }
  let clean = sanitiserFor(html).sanitize(html, {
    ADD_ATTR: fileMode ? FILE_ATTRS : CHAT_ATTRS,
    FORBID_TAGS,
  });
  if (formulas.length > 0) {
    clean = clean.replace(new RegExp(formulaMark + "(\\d+)" + formulaMark, "g"), (m, n: string) => {
      const f = formulas[Number(n)];
      return f ? typeset(f) : m;
    });
  }
  if (blocks.length > 0) {
    clean = clean.replace(new RegExp('<code class="hljs">' + mark + "(\\d+)" + mark, "g"), (m, n: string) => {
      const block = blocks[Number(n)];
      return block ? highlight(block.code, block.language, fileMode, plainCode) : m;
    });
  }
  return clean;
}
