// One keystroke in a price of the documents' 500-row item table, against a plain page of 500 inputs
// that one component redraws on every keystroke, in the same Chromium page. Prints the medians and
// their ratio (table / plain).
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const webRequire = createRequire(resolve(web, "package.json"));

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], {
        encoding: "utf8",
      }).trim();
    } catch {
      // try the next name
    }
  }
  return null;
}

const chromium = chromiumPath();
if (!chromium) {
  console.log("docs item table: skipped, no chromium on PATH");
  process.exit(0);
}

const out = await webRequire("esbuild").build({
  entryPoints: [resolve(here, "docs-items-page.tsx")],
  write: false,
  bundle: true,
  format: "esm",
  target: "es2022",
  jsx: "automatic",
  minify: true,
  define: { "process.env.NODE_ENV": '"production"' },
  loader: { ".css": "empty" },
  logLevel: "warning",
  absWorkingDir: web,
  nodePaths: [resolve(web, "node_modules")],
});
const script = out.outputFiles[0].text;

const browser = await webRequire("playwright-core").chromium.launch({
  executablePath: chromium,
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--no-first-run"],
});
try {
  const page = await browser.newPage();
  await page.setContent(
    `<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module">${script.replace(/<\/script/gi, "<\\/script")}</script></body></html>`,
  );
  await page.waitForFunction(() => document.title === "bench ready");
  await page.evaluate(() => window.bench(30)); // warm-up
  const times = await page.evaluate(() => window.bench(200));
  const median = (list) =>
    [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const table = median(times.table);
  const plain = median(times.plain);
  console.log(
    `docs item table, 500 rows, one keystroke in a price (medians of 200):`,
  );
  console.log(
    `  item table ${table.toFixed(3)} ms, plain 500 inputs ${plain.toFixed(3)} ms`,
  );
  console.log(
    `  ratio (item table / plain inputs): ${(table / plain).toFixed(2)}`,
  );
} finally {
  await browser.close();
}
