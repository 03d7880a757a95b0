// The web catalogue page of 2,000 assistants read into entries (parsed into an inert document,
// rows checked, texts and safe image sources taken), against a bare parse of the same text into a
// document in the same page: median of several runs, best of three alternated rounds, and their
// ratio. Runs in Chromium with the TypeScript sources served by Vite.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInPage } from "./lib/browser.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const ROWS = 2000;
const RUNS = 15;

// Runs in the page: builds the page text, then times reading it against a bare DOMParser parse.
async function measure([count, runs]) {
  const { parseCatalogPage } = await import("/bench-entry.js");
  const colors = ["#D4F36B", "#B9C3FF", "#FFC27A", "#FF9A9A"];
  const row = (i) => {
    const face = i % 5 === 0 ? `<img src="/api/media/av${i}.png" alt="">` : "Ю";
    const href = i % 50 === 49 ? "javascript:void(0)//assistants/as_12345678" : `/assistants/as_${String(i).padStart(8, "0")}`;
    return (
      `<a class="ac-row" href="${href}"><span class="asst-av" style="width:36px;background: ${colors[i % 4]}">${face}</span>` +
      `<span class="ac-txt"><b>Юрист по аренде ${i}</b><small>Проверяет договор аренды жилья и предлагает правки</small></span>` +
      `<span class="ac-meta"><span>Право и документы</span><span>Мария</span><span>${i} чатов</span><span>75% нравится</span></span></a>`
    );
  };
  const html =
    `<!doctype html><html><head><script>window.__ran = 1</script></head><body><main>` +
    Array.from({ length: count }, (_, i) => row(i)).join("") +
    `</main></body></html>`;
  let entries = 0;
  const read = () => (entries = parseCatalogPage(html).length);
  const bare = () => new DOMParser().parseFromString(html, "text/html").body.childElementCount;
  const time = (fn) => {
    const times = [];
    for (let i = 0; i < runs + 3; i++) {
      const t0 = performance.now();
      fn();
      const t = performance.now() - t0;
      if (i >= 3) times.push(t);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  const readMs = [];
  const bareMs = [];
  for (let round = 0; round < 3; round++) {
    readMs.push(time(read));
    bareMs.push(time(bare));
  }
  return { read: Math.min(...readMs), bare: Math.min(...bareMs), entries, bytes: html.length };
}

const r = await runInPage({
  web,
  measure,
  args: [ROWS, RUNS],
  entry: ['export { parseCatalogPage } from "/work/assistants/model.ts";'],
});
if (!r) {
  console.log("assistant_catalog_bench: skipped, no chromium on PATH");
} else {
  console.log(`web catalogue page, ${ROWS} rows (${(r.bytes / 1024).toFixed(0)} KB), read into ${r.entries} entries`);
  console.log(`  read into entries     ${r.read.toFixed(2)} ms (best of 3 rounds, each the median of ${RUNS} runs)`);
  console.log(`  bare DOMParser parse  ${r.bare.toFixed(2)} ms`);
  console.log(`  ratio read / parse    ${(r.read / r.bare).toFixed(2)}`);
}
