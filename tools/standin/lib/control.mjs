// Test control (only with --test): the request log, scripted replies and faults. Scripts match a
// request by method and path (exact, or a prefix when the path ends in "*") and apply `times`
// times (0 = until cleared). A script may:
//   delayMs        wait before answering
//   stall          never answer (the connection stays open until the client gives up or a reset)
//   drop           close the connection without a reply (a network failure for the client)
//   status, body, headers   answer with this reply instead of the route (body: text as it is,
//                  anything else as JSON, absent = empty)
//   lines          answer with an NDJSON stream: objects as JSON lines, texts written as they are
//                  (so a broken line or a last line without a line feed can be sent)
//   lineDelayMs    pause between two of those lines
//   chunkBytes     write the reply (scripted or the route's own) in pieces of this many bytes
//   chunkDelayMs   pause between pieces (default 5 ms), so that each piece is read on its own
//   splitUtf8      cut every written piece in the middle of its first multi-byte character
//   cutAfterBytes  close the connection after this many bytes of the reply body (a cut stream)
// Scripts without a reply of their own reach the route as `ctx.script`; the chat stream reads
//   fault          "cut-after-start" (the connection closes right after the answer's start, the
//                  answer goes on at the service), "bad-line" (a line that is no JSON after the
//                  start)
//   pieceDelayMs   this answer's pause between two pieces (a slow stream)
//   answer         the answer's text in place of the echo of the question
//   media          "pending" or "error": how a media model's answer ends (lib/media.mjs)
//   arenaOrder     "reversed": an arena question's answers start last model first
import { parseMultipart, sha256, sleep } from "./http.mjs";

export function createControl() {
  const control = {
    log: [],
    scripts: [],
    held: new Set(), // stalled responses, closed on reset
    seq: 0,
  };
  return control;
}

export function logRequest(control, req, url, body) {
  control.seq += 1;
  const entry = {
    seq: control.seq,
    time: Date.now(),
    method: req.method,
    path: url.pathname + url.search,
    host: req.headers.host || "",
    headers: { ...req.headers },
    bodySize: body.length,
    bodySha256: sha256(body),
    status: 0,
  };
  // A JSON body is kept as sent (its text) and parsed, so that tests can check what a page posted.
  if (/\bjson\b/i.test(req.headers["content-type"] || "") && body.length > 0) {
    entry.body = body.toString("utf8");
    try {
      entry.json = JSON.parse(entry.body);
    } catch {
      entry.json = null;
    }
  }
  // A multipart body keeps its text fields and the names and sizes of its files.
  const type = req.headers["content-type"] || "";
  if (/^multipart\/form-data/i.test(type) && body.length > 0) {
    try {
      const { fields, files } = parseMultipart(body, type);
      entry.fields = fields;
      entry.files = files.map((f) => ({ field: f.name, filename: f.filename, size: f.data.length }));
    } catch {
      entry.fields = null;
    }
  }
  control.log.push(entry);
  return entry;
}

function pathMatches(pattern, pathname) {
  return pattern.endsWith("*") ? pathname.startsWith(pattern.slice(0, -1)) : pattern === pathname;
}

/** Takes the first script that matches the request, counting one use of it. */
export function takeScript(control, method, pathname) {
  const i = control.scripts.findIndex(
    (s) => (!s.method || s.method.toUpperCase() === method) && pathMatches(s.path, pathname),
  );
  if (i < 0) return null;
  const script = control.scripts[i];
  if (script.times > 0) {
    script.times -= 1;
    if (script.times === 0) control.scripts.splice(i, 1);
  }
  return script;
}

export function addScript(control, spec) {
  if (!spec || typeof spec.path !== "string" || !spec.path.startsWith("/")) {
    throw new Error("a script needs a path that begins with /");
  }
  control.scripts.push({ ...spec, times: spec.times ?? 1 });
}

export function resetControl(control) {
  control.log.length = 0;
  control.scripts.length = 0;
  for (const res of control.held) res.destroy();
  control.held.clear();
}

/** Splits a piece of bytes inside its first multi-byte UTF-8 character, if it has one. */
export function splitInsideChar(buf) {
  for (let i = 0; i < buf.length; i++) {
    if (buf[i] >= 0xc0) return [buf.subarray(0, i + 1), buf.subarray(i + 1)];
  }
  return [buf];
}

/**
 * Makes `res` write its body the way the script says (pieces, delays, split characters, a cut).
 * The route keeps calling res.write/res.end as usual; the pieces go out in order.
 */
export function shapeResponse(res, script) {
  const write = res.write.bind(res);
  const end = res.end.bind(res);
  const chunkBytes = script.chunkBytes > 0 ? script.chunkBytes : 0;
  const delay = script.chunkDelayMs ?? 5;
  const cutAt = script.cutAfterBytes >= 0 ? script.cutAfterBytes : -1;
  let sent = 0;
  let queue = Promise.resolve();

  const emit = async (buf) => {
    let pieces = [];
    if (chunkBytes)
      for (let i = 0; i < buf.length; i += chunkBytes) pieces.push(buf.subarray(i, i + chunkBytes));
    else pieces = [buf];
    if (script.splitUtf8) pieces = pieces.flatMap(splitInsideChar);
    for (const piece of pieces) {
      if (res.destroyed) return;
      if (cutAt >= 0 && sent + piece.length >= cutAt) {
        if (cutAt > sent) write(piece.subarray(0, cutAt - sent));
        sent = cutAt;
        await sleep(delay);
        res.destroy();
        return;
      }
      write(piece);
      sent += piece.length;
      if (pieces.length > 1 || chunkBytes || script.splitUtf8) await sleep(delay);
    }
  };

  res.write = (chunk, encoding, cb) => {
    if (typeof encoding === "function") cb = encoding;
    const buf = Buffer.isBuffer(chunk)
      ? chunk
      : Buffer.from(chunk, typeof encoding === "string" ? encoding : "utf8");
    queue = queue.then(() => emit(buf));
    queue.then(() => cb && cb());
    return true;
  };
  res.end = (chunk, encoding, cb) => {
    if (typeof chunk === "function") [cb, chunk] = [chunk, undefined];
    if (chunk) res.write(chunk, encoding);
    queue = queue.then(() => {
      if (res.destroyed) return;
      if (cutAt >= 0) res.destroy();
      else end(cb);
    });
    return res;
  };
}

/** Answers with the script's own reply (status/body or NDJSON lines). */
export async function scriptedReply(res, script) {
  if (Array.isArray(script.lines)) {
    res.writeHead(script.status ?? 200, {
      "Content-Type": "application/x-ndjson; charset=utf-8",
      "Cache-Control": "no-store",
      ...script.headers,
    });
    res.flushHeaders();
    for (const line of script.lines) {
      res.write(typeof line === "string" ? line : JSON.stringify(line) + "\n");
      if (script.lineDelayMs) await sleep(script.lineDelayMs);
    }
    res.end();
    return;
  }
  let text = "";
  let type = "application/json; charset=utf-8";
  if (typeof script.body === "string") {
    text = script.body;
    type = "text/plain; charset=utf-8";
  } else if (script.body !== undefined) text = JSON.stringify(script.body);
  res.writeHead(script.status ?? 200, {
    "Content-Type": type,
    "Content-Length": Buffer.byteLength(text),
    ...script.headers,
  });
  res.end(text);
}
