// The length of an uploaded video, read from its container: the Duration of a WebM/Matroska
// file's segment info, or the movie header of an MP4/MOV file. Null when the bytes hold neither
// (a file recorded live without a written duration, or something that is not a video at all).

/** An EBML variable-length number at `at`: {value, len}, value null for "unknown size". */
function vint(buf, at, keepMarker) {
  const first = buf[at];
  if (first === undefined || first === 0) return null;
  let len = 1;
  while (!(first & (0x80 >> (len - 1)))) len++;
  if (at + len > buf.length) return null;
  let value = keepMarker ? first : first & (0xff >> len);
  let allOnes = value === (0xff >> len);
  for (let i = 1; i < len; i++) {
    value = value * 256 + buf[at + i];
    if (buf[at + i] !== 0xff) allOnes = false;
  }
  return { value: !keepMarker && allOnes ? null : value, len };
}

const SEGMENT = 0x18538067;
const INFO = 0x1549a966;
const TIMECODE_SCALE = 0x2ad7b1;
const DURATION = 0x4489;

function webmSeconds(buf) {
  let scale = 1_000_000;
  let ticks = null;
  let at = 0;
  let end = buf.length;
  while (at < end) {
    const id = vint(buf, at, true);
    if (!id) return null;
    const size = vint(buf, at + id.len, false);
    if (!size) return null;
    const body = at + id.len + size.len;
    const next = size.value === null ? end : Math.min(end, body + size.value);
    if (id.value === SEGMENT || id.value === INFO) {
      // Into the segment and its info; the info is the last thing that matters.
      if (id.value === INFO) end = next;
      at = body;
      continue;
    }
    if (id.value === TIMECODE_SCALE && size.value > 0 && size.value <= 6) scale = buf.readUIntBE(body, size.value);
    if (id.value === DURATION && (size.value === 4 || size.value === 8) && body + size.value <= buf.length)
      ticks = size.value === 4 ? buf.readFloatBE(body) : buf.readDoubleBE(body);
    if (size.value === null) return null;
    at = next;
  }
  return ticks !== null && ticks > 0 ? (ticks * scale) / 1e9 : null;
}

function mp4Seconds(buf) {
  let at = 0;
  let end = buf.length;
  while (at + 8 <= end) {
    let size = buf.readUInt32BE(at);
    const type = buf.toString("latin1", at + 4, at + 8);
    let head = 8;
    if (size === 1 && at + 16 <= end) {
      size = Number(buf.readBigUInt64BE(at + 8));
      head = 16;
    } else if (size === 0) size = end - at;
    if (size < head) return null;
    if (type === "moov") {
      end = Math.min(end, at + size);
      at += head;
      continue;
    }
    if (type === "mvhd") {
      const v = buf[at + head];
      const p = at + head + 4;
      const [scale, length] =
        v === 1
          ? [buf.readUInt32BE(p + 16), Number(buf.readBigUInt64BE(p + 20))]
          : [buf.readUInt32BE(p + 8), buf.readUInt32BE(p + 12)];
      return scale > 0 && length > 0 ? length / scale : null;
    }
    at += size;
  }
  return null;
}

/** Seconds, or null when the container gives none. */
export function videoSeconds(buf) {
  try {
    if (buf.length >= 4 && buf.readUInt32BE(0) === 0x1a45dfa3) return webmSeconds(buf);
    if (buf.length >= 8 && ["ftyp", "moov", "mdat", "free", "wide"].includes(buf.toString("latin1", 4, 8)))
      return mp4Seconds(buf);
  } catch {
    // A cut or damaged header: no length.
  }
  return null;
}
