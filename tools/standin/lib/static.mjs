// Serves the built front-end (web/dist) as the ordinary web application.
import { createReadStream } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import { sendBytes, writeRangedHead } from "./http.mjs";

export const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".map": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".gif": "image/gif",
  ".webp": "image/webp",
  ".ico": "image/x-icon",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm",
  ".mp3": "audio/mpeg",
  ".mp4": "video/mp4",
  ".webm": "video/webm",
  ".wav": "audio/wav",
};

/** Resolves a URL path inside `root`; null when it would leave the folder. */
function inside(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes("\0")) return null;
  const full = normalize(join(root, decoded));
  return full === root || full.startsWith(root.endsWith(sep) ? root : root + sep) ? full : null;
}

// Files above this size are sent as they are read, so the first byte leaves at once and the
// whole file is never held in memory.
const STREAM_FROM = 1 << 20;

/**
 * Answers a GET/HEAD for a file under `root`. Paths without an extension that match no file get
 * index.html (the page routes itself). Returns false when nothing was found.
 */
export async function serveStatic(req, res, root, urlPath, { fallback = true } = {}) {
  let file = inside(root, urlPath === "/" ? "/index.html" : urlPath);
  if (!file) return false;
  let info = await stat(file).catch(() => null);
  if (info?.isDirectory()) {
    file = join(file, "index.html");
    info = await stat(file).catch(() => null);
  }
  if (!info?.isFile()) {
    if (!fallback || extname(urlPath)) return false;
    file = join(root, "index.html");
    info = await stat(file).catch(() => null);
    if (!info?.isFile()) return false;
  }
  const type = MIME[extname(file).toLowerCase()] || "application/octet-stream";
  const cache = file.includes(`${sep}assets${sep}`) ? "public, max-age=31536000, immutable" : "no-cache";
  if (info.size > STREAM_FROM) {
    const part = writeRangedHead(req, res, type, info.size, { "Cache-Control": cache });
    if (!part) return true;
    if (req.method === "HEAD") {
      res.end();
      return true;
    }
    const stream = createReadStream(file, { start: part.start, end: part.end, highWaterMark: 256 << 10 });
    stream.on("error", () => res.destroy());
    stream.pipe(res);
    return true;
  }
  sendBytes(req, res, type, await readFile(file), { "Cache-Control": cache });
  return true;
}
