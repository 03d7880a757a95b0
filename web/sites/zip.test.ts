// The archives are checked with Debian's unzip as well, not only byte by byte here.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildZip, crc32, dosDateTime, zipBytes, ZipError, type ZipEntry } from "./zip";

const at = new Date(2026, 2, 5, 13, 45, 59);

function withArchive<T>(entries: ZipEntry[], check: (file: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), "qelt-zip-"));
  try {
    const file = join(dir, "site.zip");
    writeFileSync(file, zipBytes(entries, at));
    return check(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A UTF-8 locale, so that unzip shows the UTF-8 names as they are.
const unzip = (...args: string[]) =>
  execFileSync("unzip", args, { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });

describe("buildZip", () => {
  test("standard tools test the archive and read names, sizes and contents back", () => {
    const entries = [
      { path: "index.html", content: "<!DOCTYPE html>\n<h1>Привет</h1>\n" },
      { path: "css/style.css", content: "h1{color:red}" },
      { path: "Документы/заметка.txt", content: "текст" },
      { path: "empty.txt", content: "" },
    ];
    withArchive(entries, (file) => {
      expect(unzip("-t", file)).toMatch(/No errors detected/);
      const listing = unzip("-Z1", file).trim().split("\n");
      expect(listing).toEqual(entries.map((e) => e.path));
      for (const e of entries) expect(unzip("-p", file, e.path)).toBe(e.content);
      // stored, dated 05-Mar-26 13:45, no folder entries
      expect(unzip("-Zl", file)).toMatch(/stor 26-Mar-05 13:45 index\.html/);
    });
  });

  test("an empty list is a 22-byte archive that unzip opens as empty", () => {
    expect(zipBytes([], at)).toHaveLength(22);
    withArchive([], (file) => {
      let out = "";
      try {
        out = unzip("-l", file);
      } catch (e) {
        // unzip reports an empty archive with exit status 1 and a warning
        out =
          String((e as { stdout?: string }).stdout ?? "") + String((e as { stderr?: string }).stderr ?? "");
      }
      expect(out).toMatch(/zipfile is empty|0 files/);
    });
  });

  test("header fields: UTF-8 flag, CRC and sizes, time stamp, offsets", () => {
    const bytes = zipBytes(
      [
        { path: "ё.txt", content: "" },
        { path: "a", content: "abc" },
      ],
      at,
    );
    const v = new DataView(bytes.buffer);
    expect(v.getUint32(0, true)).toBe(0x04034b50);
    expect(v.getUint16(6, true)).toBe(0x0800);
    expect(v.getUint32(14, true)).toBe(0); // CRC of no data
    expect(v.getUint32(18, true)).toBe(0);
    expect(v.getUint16(10, true) & 0x1f).toBe(29); // 59 seconds / 2
    expect(v.getUint16(26, true)).toBe(6); // "ё" is two bytes
    const second = 30 + 6;
    expect(v.getUint32(second + 14, true)).toBe(crc32(new TextEncoder().encode("abc")));
    expect(crc32(new TextEncoder().encode("abc"))).toBe(0x352441c2);
    const end = bytes.length - 22;
    expect(v.getUint32(end, true)).toBe(0x06054b50);
    expect(v.getUint16(end + 10, true)).toBe(2);
    expect(v.getUint32(end + 16, true)).toBe(second + 30 + 1 + 3);
    expect(v.getUint32(end + 12, true)).toBe(46 + 6 + 46 + 1);
    expect(dosDateTime(at)).toEqual({ time: (13 << 11) | (45 << 5) | 29, date: (46 << 9) | (3 << 5) | 5 });
  });

  test.each(["../x.js", "a/../../x.js", "/etc/x.conf", "\\etc\\x.conf", "C:\\x", "a\\..\\b", ""])(
    "refuses the entry path %j",
    (path) => {
      expect(() => zipBytes([{ path, content: "x" }])).toThrow(ZipError);
    },
  );

  test("refuses more entries than the plain format counts, and gives a zip blob otherwise", () => {
    const many = Array.from({ length: 65536 }, (_, i) => ({ path: `f${i}`, content: "" }));
    expect(() => zipBytes(many)).toThrow("не больше 65 535 файлов");
    const blob = buildZip([{ path: "a.txt", content: "a" }]);
    expect(blob.type).toBe("application/zip");
    expect(blob.size).toBe(30 + 5 + 1 + 46 + 5 + 22);
  });
});
