// The length of an uploaded video at the video tools: read from the container, else from the name.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { startTestStandin } from "./client.mjs";
import { videoSeconds } from "../lib/videolength.mjs";

const media = (name) => readFileSync(resolve(import.meta.dirname, "../media", name));

/** An MP4 made of a file-type box and a movie header of the given version. */
function mp4(version, scale, length) {
  const box = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(8 + body.length);
    head.write(type, 4, "latin1");
    return Buffer.concat([head, body]);
  };
  const mvhd = Buffer.alloc(version === 1 ? 112 : 100);
  mvhd[0] = version;
  if (version === 1) {
    mvhd.writeUInt32BE(scale, 20);
    mvhd.writeBigUInt64BE(BigInt(length), 24);
  } else {
    mvhd.writeUInt32BE(scale, 12);
    mvhd.writeUInt32BE(length, 16);
  }
  return Buffer.concat([box("ftyp", Buffer.from("isom\0\0\0\0isom")), box("moov", box("mvhd", mvhd))]);
}

describe("video length", () => {
  test("is read from WebM and MP4 headers, and is null for other bytes", () => {
    for (const [what, bytes, seconds] of [
      ["five-second WebM", media("clip5.webm"), 5],
      ["one-second WebM", media("clip.webm"), 1],
      ["MP4, 32-bit header", mp4(0, 1000, 5000), 5],
      ["MP4, 64-bit header", mp4(1, 90000, 90000 * 7261), 7261],
      ["MP3", media("voice.mp3"), null],
      ["MP4 cut in its header", mp4(0, 1000, 5000).subarray(0, 40), null],
      ["no video", Buffer.alloc(2048, 7), null],
    ]) {
      const got = videoSeconds(bytes);
      if (seconds === null) assert.equal(got, null, what);
      else assert.ok(Math.abs(got - seconds) < 0.1, `${what}: ${got}`);
    }
  });

  describe("of an upload", () => {
    let s;
    let token;
    before(async () => {
      s = await startTestStandin();
      token = await s.signIn();
    });
    after(() => s?.stop());

    test("is the file's own, else the name's, else ten minutes", async () => {
      for (const [name, body, duration] of [
        ["отпуск.webm", media("clip5.webm"), 5],
        ["talk-60s.webm", media("clip5.webm"), 5],
        ["talk-60s.mp4", Buffer.alloc(64, 7), 60],
        ["talk.mp4", Buffer.alloc(64, 7), 600],
      ]) {
        const r = await s.call("POST", `/api/tools/video?tool=dub&name=${encodeURIComponent(name)}`, {
          token,
          body,
          headers: { "Content-Type": "application/octet-stream" },
        });
        assert.equal(r.status, 200, name);
        assert.equal(s.jsonOf(r).job.duration, duration, name);
      }
    });
  });
});
