// Pictures of the service shown on the screen: fetched with the token (an <img> cannot send it) and
// shown through an object URL, which is released as soon as another picture replaces it, the
// address goes away or the view closes.
import { useEffect, useRef, useState } from "react";
import { download } from "../core/service/transfers";

/** The MIME type a picture's first bytes say (PNG, JPEG, GIF, WebP, SVG); "" when none of them. */
export function pictureType(bytes: Uint8Array): string {
  const starts = (...b: number[]) => b.every((v, i) => bytes[i] === v);
  if (starts(0x89, 0x50, 0x4e, 0x47)) return "image/png";
  if (starts(0xff, 0xd8, 0xff)) return "image/jpeg";
  if (starts(0x47, 0x49, 0x46, 0x38)) return "image/gif";
  if (starts(0x52, 0x49, 0x46, 0x46) && String.fromCharCode(...bytes.subarray(8, 12)) === "WEBP")
    return "image/webp";
  const head = new TextDecoder().decode(bytes.subarray(0, 256)).replace(/^\uFEFF?\s*/, "");
  return /^<(\?xml|svg|!--)/i.test(head) ? "image/svg+xml" : "";
}

export interface ServicePicture {
  /** The object URL of the latest picture; null while none has come or after a failure. */
  url: string | null;
  failed: boolean;
}

/** The picture at a service path (null: none wanted); a failed fetch leaves `failed` set. */
export function useServicePicture(path: string | null): ServicePicture {
  const [picture, setPicture] = useState<ServicePicture>({ url: null, failed: false });
  const shown = useRef<string | null>(null);

  useEffect(() => {
    const show = (url: string | null, failed: boolean) => {
      if (shown.current && shown.current !== url) URL.revokeObjectURL(shown.current);
      shown.current = url;
      setPicture({ url, failed });
    };
    if (!path) {
      show(null, false);
      return;
    }
    let live = true;
    download(path)
      .then((bytes) => {
        if (!live) return;
        const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: pictureType(bytes) });
        show(URL.createObjectURL(blob), false);
      })
      .catch(() => live && show(null, true));
    return () => {
      live = false;
    };
  }, [path]);

  useEffect(
    () => () => {
      if (shown.current) URL.revokeObjectURL(shown.current);
      shown.current = null;
    },
    [],
  );
  return picture;
}
