// The preview document of a site page and the saving of on-page edits. The preview inlines the
// site's own style sheets and scripts (the frame has no address to load them from), points picture
// names at their uploaded copies, and carries the page scripts of pageScripts.ts. In edit mode every
// element is numbered, so that an edit reported by the page can be applied to the page's source.
import DOMPurify from "dompurify";
import { previewBridgeScript, visualEditorScript } from "./pageScripts";

/** A site file as the preview needs it: its text. */
export interface SiteFileText {
  content: string;
}

export type SiteFileMap = ReadonlyMap<string, SiteFileText>;

/** A picture the preview shows in place of its name (uploaded in the chat or while editing). */
export interface PreviewPicture {
  name: string;
  type: string;
  url: string;
}

export interface SiteEdit {
  text?: string;
  src?: string;
  gen?: { prompt: string; ratio: string; w: number; h: number };
  href?: string;
  remove?: boolean;
}

export type EditMap = ReadonlyMap<number, SiteEdit>;

/** The folder of a page path, with its final "/" ("" for a page at the top). */
function folderOf(page: string): string {
  const cut = page.lastIndexOf("/");
  return cut < 0 ? "" : page.slice(0, cut + 1);
}

/** A reference of a page resolved against the page's folder ("..", "." and ".." handled). */
export function resolveSitePath(page: string, ref: string): string {
  const parts: string[] = [];
  for (const seg of (folderOf(page) + ref.replace(/^\.\//, "")).split("/")) {
    if (seg === "..") parts.pop();
    else if (seg !== "." && seg !== "") parts.push(seg);
  }
  return parts.join("/");
}

/** A file of the site by a path, matched without case. */
function findFile(files: SiteFileMap, path: string): SiteFileText | undefined {
  const exact = files.get(path);
  if (exact) return exact;
  const lower = path.toLowerCase();
  for (const [p, f] of files) if (p.toLowerCase() === lower) return f;
  return undefined;
}

/** Writes every closing tag of `tag` inside inlined text so that it cannot end the element early. */
function escapeCloser(text: string, tag: "script" | "style"): string {
  return text.replace(new RegExp("</(" + tag + ")", "gi"), "<\\/$1");
}

const LINK_TAG = /<link\b[^>]*>/gi;
const SCRIPT_TAG = /<script\b([^>]*)>\s*<\/script\s*>/gi;
const QUOTED = (attr: string) => new RegExp("\\b" + attr + "\\s*=\\s*(?:\"([^\":]*)\"|'([^':]*)')", "i");

/** Replaces the page's links to its own style sheets and scripts by their text. */
export function inlineSiteAssets(html: string, files: SiteFileMap, page: string): string {
  const href = QUOTED("href");
  const src = QUOTED("src");
  return html
    .replace(LINK_TAG, (tag) => {
      const m = href.exec(tag);
      const ref = m ? (m[1] ?? m[2]) : null;
      if (!ref || !/\.css$/i.test(ref)) return tag;
      const file = findFile(files, resolveSitePath(page, ref));
      return file ? "<style>\n" + escapeCloser(file.content, "style") + "\n</style>" : tag;
    })
    .replace(SCRIPT_TAG, (tag, attrs: string) => {
      const m = src.exec(attrs);
      const ref = m ? (m[1] ?? m[2]) : null;
      if (!ref || !/\.m?js$/i.test(ref)) return tag;
      const file = findFile(files, resolveSitePath(page, ref));
      if (!file) return tag;
      const rest = (
        attrs.slice(0, m!.index).replace(/\s+$/, "") + attrs.slice(m!.index + m![0].length)
      ).replace(/\s+$/, "");
      return "<script" + rest + ">\n" + escapeCloser(file.content, "script") + "\n</script>";
    });
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** A service address as it may stand inside a quoted attribute or a CSS url(). */
function embeddableUrl(url: string, origin: string): string {
  const full = /^http/i.test(url) ? url : origin + url;
  return full.replace(
    /["'()<>\s]/g,
    (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0"),
  );
}

/** Points every quoted or parenthesised picture name (optionally "./name") at the picture's address. */
export function replacePictureNames(
  html: string,
  pictures: ReadonlyArray<PreviewPicture>,
  origin: string,
): string {
  let out = html;
  for (const pic of pictures) {
    if (!pic.name || !pic.type.startsWith("image/")) continue;
    const re = new RegExp("([\"'(])(?:\\./)?" + escapeRegExp(pic.name) + "(?=[\"')])", "g");
    const url = embeddableUrl(pic.url, origin);
    out = out.replace(re, (_m, before: string) => before + url);
  }
  return out;
}

/** Puts the scripts before the last "</body>", or at the end when there is none. */
function insertBeforeBodyEnd(html: string, scripts: string): string {
  const at = html.toLowerCase().lastIndexOf("</body>");
  return at < 0 ? html + scripts : html.slice(0, at) + scripts + html.slice(at);
}

export interface PreviewOptions {
  /** The remembered scroll position of this page. */
  scroll?: number;
  /** Edit mode: numbered elements and the visual editor. */
  edit?: boolean;
  /** The service's web-app origin, for picture addresses that are paths. */
  origin?: string;
}

/** The HTML text of the preview frame for one page of the site. */
export function buildPreviewDocument(
  files: SiteFileMap,
  page: string,
  pictures: ReadonlyArray<PreviewPicture>,
  { scroll = 0, edit = false, origin = "" }: PreviewOptions = {},
): string {
  const source = files.get(page)?.content ?? "";
  let html = inlineSiteAssets(edit ? numberElements(source) : source, files, page);
  html = replacePictureNames(html, pictures, origin);
  let scripts = "<script>" + previewBridgeScript(scroll) + "</script>";
  if (edit) {
    scripts += '<script>document.body.setAttribute("data-ve-on","");' + visualEditorScript() + "</script>";
  }
  return insertBeforeBodyEnd(html, scripts);
}

function parsePage(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

function serialisePage(doc: Document, source: string): string {
  const doctype = /^\s*<!doctype/i.test(source) ? "<!DOCTYPE html>\n" : "";
  return doctype + doc.documentElement.outerHTML;
}

/** The elements below `body` in document order: their index is their number. */
function numbered(doc: Document): Element[] {
  return doc.body ? Array.from(doc.body.querySelectorAll("*")) : [];
}

/** The page with every element below `body` numbered in `data-ve`. */
export function numberElements(html: string): string {
  const doc = parsePage(html);
  numbered(doc).forEach((el, i) => el.setAttribute("data-ve", String(i)));
  return serialisePage(doc, html);
}

const URL_BLANKS =
  // eslint-disable-next-line no-control-regex -- control characters are what this drops
  /[\u0000-\u0020\u007f-\u009f\u00a0\u1680\u180e\u2000-\u200f\u2028\u2029\u205f\u3000\ufeff]/g;

/**
 * An address a saved page may carry in `href` or `src`: http, https, mailto, tel or a relative
 * one. Blanks and control characters are dropped before the test, as browsers drop them.
 */
export function isSafeSiteUrl(value: string): boolean {
  const plain = value.replace(URL_BLANKS, "").toLowerCase();
  const scheme = /^([a-z][a-z0-9+.-]*):/.exec(plain);
  return !scheme || ["http", "https", "mailto", "tel"].includes(scheme[1]);
}

/** The tags an edited text may hold: the inline tags the visual editor lets the user edit inside. */
const INLINE_TAGS = [
  "a",
  "span",
  "strong",
  "b",
  "em",
  "i",
  "small",
  "br",
  "sup",
  "sub",
  "mark",
  "u",
  "s",
  "code",
  "abbr",
  "time",
  "label",
  "q",
  "del",
  "ins",
];

let purifier: ReturnType<typeof DOMPurify> | null = null;

/** The edited text as safe inline HTML: allowed tags only, no handlers, only safe addresses. */
export function cleanEditedText(html: string, doc: Document): DocumentFragment {
  purifier ??= DOMPurify(window);
  const clean = purifier.sanitize(html, {
    ALLOWED_TAGS: INLINE_TAGS,
    FORBID_ATTR: ["data-ve", "contenteditable", "spellcheck", "formaction", "srcset"],
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|tel):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
  });
  const box = doc.createElement("template");
  box.innerHTML = clean;
  for (const el of Array.from(box.content.querySelectorAll("[href],[src]"))) {
    for (const attr of ["href", "src"]) {
      const v = el.getAttribute(attr);
      if (v !== null && !isSafeSiteUrl(v)) el.removeAttribute(attr);
    }
  }
  return box.content;
}

/** The page's new source with the edit map applied (numbers as `numberElements` gives them). */
export function applySiteEdits(html: string, edits: EditMap): string {
  const doc = parsePage(html);
  const els = numbered(doc);
  const removed: Element[] = [];
  for (const [i, edit] of edits) {
    const el = els[i];
    if (!el) continue;
    if (edit.text !== undefined) el.replaceChildren(cleanEditedText(edit.text, doc));
    if (edit.src !== undefined && isSafeSiteUrl(edit.src)) {
      el.setAttribute("src", edit.src);
      el.removeAttribute("srcset");
    }
    if (edit.gen && el.tagName === "IMG") {
      el.removeAttribute("data-gen");
      el.setAttribute("data-gen-done", Array.from(edit.gen.prompt).slice(0, 1000).join(""));
      if (/^\d+:\d+$/.test(edit.gen.ratio)) el.setAttribute("data-ratio", edit.gen.ratio);
      if (edit.gen.w > 0 && edit.gen.h > 0) {
        el.setAttribute("width", String(Math.round(edit.gen.w)));
        el.setAttribute("height", String(Math.round(edit.gen.h)));
      }
    }
    if (edit.href !== undefined && isSafeSiteUrl(edit.href)) el.setAttribute("href", edit.href);
    if (edit.remove) removed.push(el);
  }
  for (const el of removed) el.remove();
  // Numbers belong to the preview only; a saved page never carries one.
  for (const el of Array.from(doc.querySelectorAll("[data-ve]"))) el.removeAttribute("data-ve");
  return serialisePage(doc, html);
}
