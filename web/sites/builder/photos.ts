// The photos of the site composer: which files count as pictures and the name a pasted picture is
// uploaded under (a clipboard picture is usually called "image.png", which says nothing on a site).
import { unnamedFileName } from "../../core/files";

export const isImageFile = (f: { type?: string }) =>
  typeof f.type === "string" && f.type.startsWith("image/");

/** A pasted picture's name: its own, unless it is "image.png", empty or the name a nameless file gets. */
export function pastedPhotoName(name: string, type: string, now: number, position: number): string {
  if (name && name !== "image.png" && name !== unnamedFileName(type)) return name;
  // "svg+xml" names its extension before the suffix.
  const sub = (/^image\/([A-Za-z0-9.-]+)/.exec(type)?.[1] ?? "png").toLowerCase();
  return "foto-" + now + "-" + position + "." + (sub === "jpeg" ? "jpg" : sub);
}
