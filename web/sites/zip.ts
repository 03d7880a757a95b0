// A plain ZIP writer for downloads made in the page: every entry stored uncompressed, UTF-8 names
// (flag 0x0800), CRC-32 checksums, no folder entries and no ZIP64 records.

export interface ZipEntry {
  path: string;
  content: string;
}

/** The refusal of an archive that the plain format cannot hold or that names an unsafe path. */
export class ZipError extends Error {}

const MAX_ENTRIES = 0xffff;
const MAX_BYTES = 0xffffffff;

let crcTable: Uint32Array | null = null;

function table(): Uint32Array {
  if (crcTable) return crcTable;
  crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  return crcTable;
}

/** The standard CRC-32 (reflected polynomial 0xEDB88320). */
export function crc32(data: Uint8Array): number {
  const t = table();
  let c = 0xffffffff;
  for (let i = 0; i < data.length; i++) c = t[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** DOS time and date of a local clock reading (two-second resolution). */
export function dosDateTime(d: Date): { time: number; date: number } {
  return {
    time: (d.getHours() << 11) | (d.getMinutes() << 5) | Math.floor(d.getSeconds() / 2),
    date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  };
}

/**
 * An entry name that unpacks inside the target folder: not empty, not absolute, no ".." segment.
 * Archive tools differ in what they do with such names, so they are refused here.
 */
function checkPath(path: string): void {
  const unsafe =
    path === "" ||
    path.startsWith("/") ||
    path.startsWith("\\") ||
    /^[A-Za-z]:/.test(path) ||
    path.split(/[/\\]/).some((seg) => seg === "..");
  if (unsafe) throw new ZipError(`Недопустимый путь файла в архиве: «${path}»`);
}

/** The archive as its byte blocks in file order, joined only once by the caller. */
function zipParts(entries: ReadonlyArray<ZipEntry>, now: Date): Uint8Array[] {
  if (entries.length > MAX_ENTRIES) {
    throw new ZipError("В архив ZIP помещается не больше 65 535 файлов");
  }
  const enc = new TextEncoder();
  const { time, date } = dosDateTime(now);
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  let centralSize = 0;
  for (const entry of entries) {
    checkPath(entry.path);
    const name = enc.encode(entry.path);
    const data = enc.encode(entry.content);
    const crc = crc32(data);
    const local = new Uint8Array(30 + name.length);
    const lv = new DataView(local.buffer);
    lv.setUint32(0, 0x04034b50, true);
    lv.setUint16(4, 20, true);
    lv.setUint16(6, 0x0800, true);
    lv.setUint16(8, 0, true);
    lv.setUint16(10, time, true);
    lv.setUint16(12, date, true);
    lv.setUint32(14, crc, true);
    lv.setUint32(18, data.length, true);
    lv.setUint32(22, data.length, true);
    lv.setUint16(26, name.length, true);
    lv.setUint16(28, 0, true);
    local.set(name, 30);

    const record = new Uint8Array(46 + name.length);
    const cv = new DataView(record.buffer);
    cv.setUint32(0, 0x02014b50, true);
    // Made by version 2.0 on NTFS: archive tools read the names of an MS-DOS entry in the OEM code
    // page whatever its UTF-8 flag says, and would show Cyrillic names garbled.
    cv.setUint16(4, (11 << 8) | 20, true);
    cv.setUint16(6, 20, true);
    cv.setUint16(8, 0x0800, true);
    cv.setUint16(10, 0, true);
    cv.setUint16(12, time, true);
    cv.setUint16(14, date, true);
    cv.setUint32(16, crc, true);
    cv.setUint32(20, data.length, true);
    cv.setUint32(24, data.length, true);
    cv.setUint16(28, name.length, true);
    // extra length, comment length, disk start, internal and external attributes stay 0
    cv.setUint32(42, offset, true);
    record.set(name, 46);

    parts.push(local, data);
    central.push(record);
    offset += local.length + data.length;
    centralSize += record.length;
    // Every offset and size of the plain format is 32 bits wide: past that the archive is broken.
    if (offset + centralSize + 22 > MAX_BYTES) {
      throw new ZipError("Архив ZIP получается больше 4 ГБ - столько он не вмещает");
    }
  }
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, entries.length, true);
  ev.setUint16(10, entries.length, true);
  ev.setUint32(12, centralSize, true);
  ev.setUint32(16, offset, true);
  return [...parts, ...central, end];
}

/** The archive's bytes in one block. */
export function zipBytes(entries: ReadonlyArray<ZipEntry>, now: Date = new Date()): Uint8Array {
  const parts = zipParts(entries, now);
  const out = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The archive as a binary object of the type "application/zip". */
export function buildZip(entries: ReadonlyArray<ZipEntry>, now: Date = new Date()): Blob {
  return new Blob(zipParts(entries, now) as BlobPart[], { type: "application/zip" });
}
