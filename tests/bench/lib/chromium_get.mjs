// Times the page's own fetch() in Chromium: opens URL, then GETs it COUNT times, one after the
// other, each read to its end and parsed as JSON; prints the times in milliseconds as a JSON array.
// SPKI pins the stand-in's certificate (as the browser tests do), so no other one is trusted.
//
//   node chromium_get.mjs URL COUNT SPKI
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumPath } from "./browser.mjs";

const [url, count, spki] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(resolve(here, "../../../web/package.json"))("playwright-core");
const executablePath = chromiumPath();
if (!executablePath) throw new Error("chromium was not found on PATH");
const browser = await chromium.launch({
  executablePath,
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--no-first-run", "--disable-quic", `--ignore-certificate-errors-spki-list=${spki}`],
});
try {
  const page = await browser.newPage();
  await page.goto(url);
  const samples = await page.evaluate(
    async ({ url, count }) => {
      const out = [];
      for (let i = 0; i < 20; i++) await (await fetch(url, { cache: "no-store" })).json();
      for (let i = 0; i < count; i++) {
        const t = performance.now();
        await (await fetch(url, { cache: "no-store" })).json();
        out.push(performance.now() - t);
      }
      return out;
    },
    { url, count: Number(count) },
  );
  console.log(JSON.stringify(samples));
} finally {
  await browser.close();
}
