// The window messages between the preview and the builder. What comes from the preview is the
// site's page, so it is written by a model, not by us: every message is checked field by field
// before the builder acts on it.
import { isNumber, isText } from "../../core/service/read";

/**
 * The sandbox of every preview frame: scripts, forms and dialogs, but no same-origin rights, no
 * pop-ups and no navigation of the window around it.
 */
export const PREVIEW_SANDBOX = "allow-scripts allow-forms allow-modals";

export type VisualSelection =
  | {
      kind: "img";
      i: number;
      src: string;
      alt: string;
      gen: string;
      ratio: string;
      w: number;
      h: number;
    }
  | { kind: "text"; i: number; tag: string; link: number | null; href: string | null };

export type PreviewMessage =
  | { type: "page"; path: string }
  | { type: "open"; url: string }
  | { type: "lead" }
  | { type: "pointer" }
  | { type: "scroll"; y: number }
  | { type: "select"; selection: VisualSelection | null }
  | { type: "text"; i: number; html: string };

const isIndex = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;

/** A message of the preview in its typed form, or null for anything else. */
export function readPreviewMessage(data: unknown): PreviewMessage | null {
  if (!data || typeof data !== "object") return null;
  const d = data as Record<string, unknown>;
  if (isText(d.qeltPage)) return { type: "page", path: d.qeltPage };
  if (isText(d.qeltOpen)) return { type: "open", url: d.qeltOpen };
  if (d.qeltLead === 1) return { type: "lead" };
  if (d.qeltPointer === 1) return { type: "pointer" };
  if (isNumber(d.qeltScroll)) return { type: "scroll", y: d.qeltScroll };
  if (d.ve === "text" && isIndex(d.i) && isText(d.html)) return { type: "text", i: d.i, html: d.html };
  if (d.ve !== "sel") return null;
  if (d.kind === null) return { type: "select", selection: null };
  if (!isIndex(d.i)) return null;
  if (d.kind === "img") {
    const { src, alt, gen, ratio, w, h } = d;
    if (![src, alt, gen, ratio].every(isText) || !isNumber(w) || !isNumber(h)) return null;
    return {
      type: "select",
      selection: {
        kind: "img",
        i: d.i,
        src: src as string,
        alt: alt as string,
        gen: gen as string,
        ratio: ratio as string,
        w,
        h,
      },
    };
  }
  if (d.kind === "text" && isText(d.tag)) {
    const link = d.link === null ? null : isIndex(d.link) ? d.link : undefined;
    const href = d.href === null ? null : isText(d.href) ? d.href : undefined;
    if (link === undefined || href === undefined) return null;
    return { type: "select", selection: { kind: "text", i: d.i, tag: d.tag, link, href } };
  }
  return null;
}

/**
 * Outside addresses the preview may open in the system browser: http, https, mailto and tel, with
 * no control characters that an opener might read differently from this test.
 */
export function isOpenableUrl(url: string): boolean {
  const plain = url.trim();
  // eslint-disable-next-line no-control-regex -- control characters are what this looks for
  return /^(https?:|mailto:|tel:)/i.test(plain) && !/[\u0000-\u001f\u007f-\u009f]/.test(plain);
}
