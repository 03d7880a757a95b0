// The mask editor while painting on a 4,000 × 3,000 photo: main-thread time per pointer move (the
// stroke on the full-size mask and on the display-size overlay), against a bare drawImage of the
// display canvas per move in the same page. Medians over several strokes in Chromium, and their
// ratio. Each move ends with a one-pixel read of each canvas it drew on, so deferred drawing is
// counted.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const MOVES = 200;
const STROKES = 7;

// Runs in the page.
async function measure([moves, strokes]) {
  const { MaskPainter, displayScale } = await import("/bench-entry.js");
  const W = 4000;
  const H = 3000;
  const k = displayScale(W, H, 1280, 800);
  const w = Math.round(W * k);
  const h = Math.round(H * k);
  const canvas = (cw, ch) => Object.assign(document.createElement("canvas"), { width: cw, height: ch });
  const ctx = (c) => c.getContext("2d", { willReadFrequently: true });

  // The photo as the editor shows it: drawn once to the display canvas.
  const photo = canvas(w, h);
  const pctx = ctx(photo);
  const g = pctx.createLinearGradient(0, 0, w, h);
  g.addColorStop(0, "#5a96dc");
  g.addColorStop(1, "#f0d264");
  pctx.fillStyle = g;
  pctx.fillRect(0, 0, w, h);

  const painter = new MaskPainter(ctx(canvas(W, H)), ctx(canvas(w, h)), W, H, w / W);
  const view = ctx(canvas(w, h));
  const point = (i, s) => ({ x: 200 + ((i * 17) % 3600), y: 300 + s * 350 + ((i * 7) % 200) });
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];

  const paintMs = [];
  const plainMs = [];
  for (let s = 0; s < strokes + 1; s++) {
    painter.press(point(0, s % 7));
    let t0 = performance.now();
    for (let i = 1; i <= moves; i++) {
      const p = point(i, s % 7);
      painter.move(p);
      painter.mask.getImageData(p.x, p.y, 1, 1);
      painter.overlay.getImageData(p.x * painter.scale, p.y * painter.scale, 1, 1);
    }
    const paint = (performance.now() - t0) / moves;
    painter.release();
    t0 = performance.now();
    for (let i = 1; i <= moves; i++) {
      view.drawImage(photo, 0, 0);
      view.getImageData(0, 0, 1, 1);
    }
    const plain = (performance.now() - t0) / moves;
    if (s > 0) {
      paintMs.push(paint);
      plainMs.push(plain);
    }
  }
  return { paint: median(paintMs), plain: median(plainMs), w, h };
}

const r = await runInPage({
  web,
  measure,
  args: [MOVES, STROKES],
  entry: ['export { MaskPainter, displayScale } from "/studio/forms/maskPaint.ts";'],
});
if (!r) {
  console.log("mask_paint_bench: skipped, no chromium on PATH");
} else {
  console.log(`mask editor, 4000x3000 photo shown at ${r.w}x${r.h}, ${MOVES} pointer moves a stroke`);
  console.log(`  paint one move (mask + overlay)   ${(r.paint * 1000).toFixed(0)} µs (median of ${STROKES} strokes)`);
  console.log(`  bare drawImage of the display     ${(r.plain * 1000).toFixed(0)} µs`);
  console.log(`  ratio paint / drawImage           ${(r.paint / r.plain).toFixed(1)}`);
}
