#!/usr/bin/env node
// encodeWav16k of 60 s of 48 kHz microphone audio (in the frame processor's frames of 2,048
// samples), in ms, against a plain linear resampling loop over the same samples in the same run
// (interpolate to 16 kHz into 16-bit samples, no header and no Base64). Prints both times, median
// of several rounds, and their ratio.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(join(web, "package.json"))("esbuild");

const out = mkdtempSync(join(tmpdir(), "qelt-bench-"));
await esbuild.build({
  entryPoints: [join(web, "chat/voice/wav.ts")],
  outfile: join(out, "wav.mjs"),
  bundle: true,
  format: "esm",
  platform: "node",
  target: "node20",
  logLevel: "warning",
});
const { encodeWav16k } = await import(pathToFileURL(join(out, "wav.mjs")).href);
rmSync(out, { recursive: true, force: true });

const RATE = 48000;
const SECONDS = 60;
const FRAME = 2048;
const total = RATE * SECONDS;
const frames = [];
for (let at = 0; at < total; at += FRAME) {
  const f = new Float32Array(Math.min(FRAME, total - at));
  for (let i = 0; i < f.length; i++)
    f[i] =
      0.3 * Math.sin((2 * Math.PI * 220 * (at + i)) / RATE) +
      0.01 * Math.sin(at + i);
  frames.push(f);
}

function plainResample(frames, rate) {
  let n = 0;
  for (const f of frames) n += f.length;
  const joined = new Float32Array(n);
  let at = 0;
  for (const f of frames) {
    joined.set(f, at);
    at += f.length;
  }
  const ratio = rate / 16000;
  const count = Math.floor(n / ratio);
  const outSamples = new Int16Array(count);
  for (let i = 0; i < count; i++) {
    const pos = i * ratio;
    const k = Math.floor(pos);
    const frac = pos - k;
    const next = k + 1 < n ? joined[k + 1] : joined[k];
    const v = Math.max(-1, Math.min(1, joined[k] + (next - joined[k]) * frac));
    outSamples[i] = v < 0 ? v * 32768 : v * 32767;
  }
  return outSamples;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn) {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

let sink = 0;
for (let i = 0; i < 2; i++) {
  sink += encodeWav16k(frames, RATE).length;
  sink += plainResample(frames, RATE).length;
}
const ours = [];
const plain = [];
for (let round = 0; round < 7; round++) {
  ours.push(time(() => (sink += encodeWav16k(frames, RATE).length)));
  plain.push(time(() => (sink += plainResample(frames, RATE).length)));
}
const a = median(ours);
const b = median(plain);
console.log(
  `encodeWav16k, ${SECONDS} s at ${RATE} Hz: ${a.toFixed(1)} ms (WAV with header, Base64)`,
);
console.log(
  `plain linear resampling, same samples: ${b.toFixed(1)} ms (16-bit samples only)`,
);
console.log(`ratio (encodeWav16k / plain): ${(a / b).toFixed(2)}`);
if (sink === 0) console.log("");
