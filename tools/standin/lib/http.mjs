// Small reply and request helpers shared by the route modules.
import { createHash } from "node:crypto";

export const MAX_BODY = 300 * 1024 * 1024;

/** Sends a JSON reply. */
export function json(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
    ...headers,
  });
  res.end(text);
}

/** A failure the pages show as it is: {error} with a Russian text. */
export function fail(res, status, error, headers = {}) {
  json(res, status, { error }, headers);
}

/** Reads the whole request body once (cached on the request) as a Buffer. */
export function readBody(req, limit = MAX_BODY) {
  if (req.bodyPromise) return req.bodyPromise;
  req.bodyPromise = new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, "Файл слишком большой"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
  return req.bodyPromise;
}

/** An error that the router turns into a {error} reply with its status. */
export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/** Parses the body as JSON; an empty body is {}; anything else that is not an object is a 400. */
export async function readJson(req) {
  const buf = await readBody(req);
  if (buf.length === 0) return {};
  let value;
  try {
    value = JSON.parse(buf.toString("utf8"));
  } catch {
    throw new HttpError(400, "Некорректный запрос");
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw new HttpError(400, "Некорректный запрос");
  }
  return value;
}

export function sha256(buf) {
  return createHash("sha256").update(buf).digest("hex");
}

/**
 * Starts an NDJSON reply. `send(obj)` writes one line and flushes it at once (no compression,
 * no buffering: each line leaves as its own chunk). `raw(text)` writes text as it is, so tests can
 * send broken lines or a last line without a line feed.
 */
export function ndjson(res, status = 200) {
  res.writeHead(status, {
    "Content-Type": "application/x-ndjson; charset=utf-8",
    "Cache-Control": "no-store",
    "X-Accel-Buffering": "no",
  });
  res.flushHeaders();
  const stream = {
    closed: false,
    send(obj) {
      return stream.raw(JSON.stringify(obj) + "\n");
    },
    raw(text) {
      if (stream.closed || res.destroyed) return false;
      res.write(text);
      return true;
    },
    end() {
      if (!stream.closed && !res.destroyed) res.end();
      stream.closed = true;
    },
  };
  res.on("close", () => {
    stream.closed = true;
  });
  return stream;
}

/** Parses a multipart/form-data body into {fields, files}; files are {name, filename, type, data}. */
export function parseMultipart(buf, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || "");
  if (!m) throw new HttpError(400, "Некорректный запрос");
  const boundary = Buffer.from("--" + (m[1] || m[2]).trim());
  const fields = {};
  const files = [];
  let pos = buf.indexOf(boundary);
  while (pos !== -1) {
    pos += boundary.length;
    if (buf.slice(pos, pos + 2).toString() === "--") break;
    pos += 2; // CRLF after the boundary
    const headEnd = buf.indexOf("\r\n\r\n", pos);
    if (headEnd === -1) break;
    const head = buf.slice(pos, headEnd).toString("utf8");
    const next = buf.indexOf(boundary, headEnd + 4);
    if (next === -1) break;
    const data = buf.slice(headEnd + 4, next - 2); // CRLF before the next boundary
    const disp = /content-disposition:[^\r\n]*/i.exec(head)?.[0] ?? "";
    const name = /\bname="([^"]*)"/i.exec(disp)?.[1] ?? "";
    const filename = /\bfilename="([^"]*)"/i.exec(disp)?.[1];
    const type = /content-type:\s*([^\r\n]+)/i.exec(head)?.[1]?.trim() ?? "application/octet-stream";
    if (filename !== undefined) files.push({ name, filename, type, data });
    else fields[name] = data.toString("utf8");
    pos = next;
  }
  return { fields, files };
}

/** Reads the cookies of a request into an object. */
export function cookies(req) {
  const out = {};
  for (const part of (req.headers.cookie || "").split(";")) {
    const i = part.indexOf("=");
    if (i > 0) out[part.slice(0, i).trim()] = decodeURIComponent(part.slice(i + 1).trim());
  }
  return out;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * The byte range a request's `Range` header asks of a body of `size` bytes: null when it asks for
 * none (or for several, which are answered whole), {start, end} (inclusive) for one range, or
 * "unsatisfiable" when the range lies outside the body.
 */
export function byteRange(header, size) {
  if (typeof header !== "string") return null;
  const m = /^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$/i.exec(header);
  if (!m || (m[1] === "" && m[2] === "")) return null;
  let start;
  let end;
  if (m[1] === "") {
    // "bytes=-N": the last N bytes.
    const suffix = Number(m[2]);
    if (suffix === 0) return "unsatisfiable";
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === "" ? size - 1 : Math.min(Number(m[2]), size - 1);
    if (m[2] !== "" && Number(m[2]) < start) return null;
  }
  if (start >= size) return "unsatisfiable";
  return { start, end };
}

/**
 * Writes the head of a reply of `size` bytes that honours a single byte range: 206 with its
 * `Content-Range`, 200 for the whole body, or 416 (ended here) for a range past the end. Returns
 * the inclusive {start, end} of the bytes to send, or null when the reply is already finished.
 */
export function writeRangedHead(req, res, type, size, headers = {}) {
  const range = byteRange(req.headers.range, size);
  const common = { "Content-Type": type, "Accept-Ranges": "bytes", ...headers };
  if (range === "unsatisfiable") {
    res.writeHead(416, { ...common, "Content-Range": `bytes */${size}`, "Content-Length": 0 });
    res.end();
    return null;
  }
  const { start, end } = range ?? { start: 0, end: size - 1 };
  res.writeHead(range ? 206 : 200, {
    ...common,
    "Content-Length": Math.max(0, end - start + 1),
    ...(range ? { "Content-Range": `bytes ${start}-${end}/${size}` } : {}),
  });
  return { start, end };
}

/** Sends a body held in memory with `writeRangedHead`, as media players and seeking ask. */
export function sendBytes(req, res, type, data, headers = {}) {
  const part = writeRangedHead(req, res, type, data.length, headers);
  if (part) res.end(req.method === "HEAD" ? undefined : data.subarray(part.start, part.end + 1));
}
