// Files for the native transfer tests and benchmarks: generated bodies of any size, with or without
// a declared length, in pieces, cut or stalled on request; redirects (also to other hosts); refusals
// whose bodies come in other charsets; and an echo of a multipart upload's parts in their order.
// The uploads themselves go to POST /api/upload (files.mjs); every request is in the --test log.
import { fail, json, readBody, sha256, sleep } from "../lib/http.mjs";

const PERIOD = 1 << 20;

/** The generated content: byte i is (i * 31 + (i >> 8)) & 0xff, with a period of 1 MiB. */
export const pattern = (() => {
  const buf = Buffer.alloc(PERIOD);
  for (let i = 0; i < PERIOD; i++) buf[i] = (i * 31 + (i >> 8)) & 0xff;
  return buf;
})();

const number = (query, key, fallback) => {
  const v = Number(query.get(key));
  return query.has(key) && Number.isFinite(v) && v >= 0 ? v : fallback;
};

/** Writes with back-pressure; false when the client went away. */
function write(res, piece) {
  if (res.destroyed) return Promise.resolve(false);
  if (res.write(piece)) return Promise.resolve(true);
  return new Promise((resolve) => {
    const done = (ok) => {
      res.off("drain", onDrain);
      res.off("close", onClose);
      resolve(ok);
    };
    const onDrain = () => done(true);
    const onClose = () => done(false);
    res.on("drain", onDrain);
    res.on("close", onClose);
  });
}

// Windows-1251 for the Cyrillic letters (and ASCII): enough for refusal texts in tests.
function encode1251(text) {
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) out.push(c);
    else if (c >= 0x410 && c <= 0x44f) out.push(c - 0x410 + 0xc0);
    else if (c === 0x401) out.push(0xa8);
    else if (c === 0x451) out.push(0xb8);
    else out.push(0x3f);
  }
  return Buffer.from(out);
}

function encodeText(text, charset) {
  if (charset === "windows-1251") return encode1251(text);
  if (charset === "utf-16le")
    return Buffer.concat([
      Buffer.from([0xff, 0xfe]),
      Buffer.from(text, "utf16le"),
    ]);
  return Buffer.from(text, "utf8");
}

/** The parts of a multipart body in their order: name, filename, type, size and SHA-256. */
function multipartParts(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || "");
  if (!m) return null;
  const delimiter = Buffer.from("\r\n--" + (m[1] || m[2]).trim());
  const data = Buffer.concat([Buffer.from("\r\n"), body]);
  const parts = [];
  let pos = data.indexOf(delimiter);
  while (pos !== -1) {
    pos += delimiter.length;
    if (data.subarray(pos, pos + 2).toString() === "--") return parts;
    const headEnd = data.indexOf("\r\n\r\n", pos);
    const next = data.indexOf(delimiter, headEnd);
    if (headEnd === -1 || next === -1) return null;
    const head = data.subarray(pos + 2, headEnd).toString("utf8");
    const content = data.subarray(headEnd + 4, next);
    parts.push({
      name: /\bname="([^"]*)"/.exec(head)?.[1] ?? null,
      filename: /\bfilename="([^"]*)"/.exec(head)?.[1] ?? null,
      type: /content-type:\s*([^\r\n]*)/i.exec(head)?.[1] ?? null,
      size: content.length,
      sha256: sha256(content),
      text: content.length <= 256 ? content.toString("utf8") : null,
    });
    pos = next;
  }
  return null;
}

export const routes = [
  {
    // ?nolength=1 chunked; ?chunk=N bytes per write (64 KiB); ?delayMs=D between writes (none);
    // ?cutAfter=N close after N body bytes; ?stallAfter=N hold the connection after N bytes;
    // ?type=… the content type.
    method: "GET",
    path: "/api/files/blob/:size",
    async handler(ctx) {
      const size = Number(ctx.params.size);
      if (!Number.isSafeInteger(size) || size < 0)
        return fail(ctx.res, 400, "Некорректный размер");
      const q = ctx.query;
      const chunk = Math.max(1, Math.min(number(q, "chunk", 65536), PERIOD));
      const delayMs = number(q, "delayMs", 0);
      const cutAfter = number(q, "cutAfter", -1);
      const stallAfter = number(q, "stallAfter", -1);
      const headers = {
        "Content-Type": q.get("type") || "application/octet-stream",
        "Cache-Control": "no-store",
      };
      if (q.get("nolength") !== "1") headers["Content-Length"] = size;
      ctx.res.writeHead(200, headers);
      ctx.res.flushHeaders();
      if (ctx.req.method === "HEAD") return ctx.res.end();
      let sent = 0;
      const limit = [cutAfter, stallAfter]
        .filter((v) => v >= 0)
        .reduce((a, b) => Math.min(a, b), size);
      while (sent < limit) {
        const offset = sent % PERIOD;
        const n = Math.min(chunk, limit - sent, PERIOD - offset);
        if (!(await write(ctx.res, pattern.subarray(offset, offset + n))))
          return;
        sent += n;
        if (delayMs) await sleep(delayMs);
      }
      if (cutAfter >= 0 && sent >= cutAfter && cutAfter < size) {
        await sleep(20);
        return ctx.res.destroy();
      }
      if (stallAfter >= 0 && stallAfter < size) {
        ctx.app.control.held.add(ctx.res);
        ctx.res.on("close", () => ctx.app.control.held.delete(ctx.res));
        return;
      }
      ctx.res.end();
    },
  },
  {
    // ?to=<address> (absolute, or a path on this host); ?status=301|302|303|307|308 (302).
    method: "GET",
    path: "/api/files/redirect",
    handler(ctx) {
      const to = ctx.query.get("to") || "/api/files/blob/16";
      const status = [301, 302, 303, 307, 308].includes(
        number(ctx.query, "status", 302),
      )
        ? number(ctx.query, "status", 302)
        : 302;
      ctx.res.writeHead(status, { Location: to, "Content-Length": 0 });
      ctx.res.end();
    },
  },
  {
    // A refusal: ?error=<text> as {"error": text} in ?charset= (utf-8, windows-1251, utf-16le), or
    // ?html=1 for an HTML page.
    method: "GET",
    path: "/api/files/error/:status",
    handler(ctx) {
      const status = Number(ctx.params.status);
      const charset = ctx.query.get("charset") || "utf-8";
      const html = ctx.query.get("html") === "1";
      const text = html
        ? `<html><body><h1>${status}</h1></body></html>`
        : JSON.stringify({ error: ctx.query.get("error") ?? "Ошибка" });
      const body = encodeText(text, charset);
      ctx.res.writeHead(status >= 200 && status <= 599 ? status : 500, {
        "Content-Type": `${html ? "text/html" : "application/json"}; charset=${charset}`,
        "Content-Length": body.length,
      });
      ctx.res.end(body);
    },
  },
  {
    // The parts of a multipart upload as they arrived (test runs only), or the raw body's size and
    // hash.
    method: "POST",
    path: "/api/files/upload-echo",
    async handler(ctx) {
      if (!ctx.app.test) return fail(ctx.res, 404, "Не найдено");
      const body = await readBody(ctx.req);
      const type = ctx.req.headers["content-type"] || "";
      if (/^multipart\/form-data/i.test(type)) {
        const parts = multipartParts(body, type);
        if (!parts) return fail(ctx.res, 400, "Некорректная форма");
        return json(ctx.res, 200, { mode: "multipart", parts });
      }
      json(ctx.res, 200, {
        mode: "raw",
        type,
        size: body.length,
        sha256: sha256(body),
      });
    },
  },
];
