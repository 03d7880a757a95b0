#!/usr/bin/env node
// A Python run in the code workspace, from the click on "Запустить" to the program's first output
// line: the second run on the kept worker, against the first run of the same page, which reads and
// checks the runtime and starts it. The built front-end (web/dist, with its /pyodide/ files) is
// served by the stand-in over plain HTTP and driven in Chromium; each round is a fresh page. Prints
// the median of both and their ratio.
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { spawnStandin } from "../../tools/standin/spawn.mjs";
import { chromiumPath } from "./lib/browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { chromium: launcher } = createRequire(resolve(here, "../../web/package.json"))("playwright-core");
const ROUNDS = 5;
const MAIN = "import csv\nwith open('data.csv') as f:\n    print(sum(int(r['n']) for r in csv.DictReader(f)))";
const ANSWER = "Файлы.\n\n```py main.py\n" + MAIN + "\n```\n\n```csv data.csv\nn\n1\n2\n```";

const chromium = chromiumPath();
if (!chromium) {
  console.log("python_run: no Chromium on PATH, skipped");
  process.exit(0);
}
const standin = await spawnStandin(["--port", "0", "--http", "--test"]);
const origin = `http://localhost:${standin.port}`;
const seed = async (round) => {
  const reply = await fetch(origin + "/__standin/seed", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: `bench${round}@example.org`, chats: [{ title: "Расчёт", kind: "code", messages: ["Посчитай", ANSWER] }] }),
  });
  return reply.json();
};

// In the page: clicks "Запустить" and answers the milliseconds until the first "out" line, then
// waits for the run's end.
function timedRun() {
  return new Promise((done) => {
    const body = document.querySelector(".ide-output-body");
    let first = null;
    const t0 = performance.now();
    const seen = () => {
      const now = document.querySelector(".ide-output-body");
      if (first === null && now?.querySelector(".ide-out-out")) first = performance.now() - t0;
      if (first !== null && [...(now?.querySelectorAll(".ide-out-sys") ?? [])].some((l) => l.textContent === "Готово")) {
        observer.disconnect();
        done(first);
      }
    };
    const observer = new MutationObserver(seen);
    observer.observe(body?.parentElement ?? document.body, { childList: true, subtree: true, characterData: true });
    document.querySelector(".ide-run").click();
  });
}

const browser = await launcher.launch({
  executablePath: chromium,
  args: ["--disable-gpu", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
});
const firsts = [];
const seconds = [];
try {
  for (let round = 0; round < ROUNDS; round++) {
    const user = await seed(round);
    const context = await browser.newContext({ locale: "ru-RU", viewport: { width: 1280, height: 800 } });
    await context.addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
    const page = await context.newPage();
    await page.goto(origin + "/");
    await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Код" }).click();
    await page.getByRole("button", { name: "История" }).click();
    await page.getByRole("dialog", { name: "История" }).getByRole("button", { name: /Расчёт/ }).click();
    await page.locator('.ide-tree button[title="main.py"]').click();
    await page.locator(".ide-run").waitFor();
    firsts.push(await page.evaluate(timedRun));
    seconds.push(await page.evaluate(timedRun));
    const last = await page.locator(".ide-out-out").last().textContent();
    if (last !== "3") throw new Error(`the program printed ${last}, not 3`);
    await context.close();
  }
} finally {
  await browser.close();
  standin.stop();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const first = median(firsts);
const second = median(seconds);
console.log(`python_run: first run (reads, checks and starts the runtime) ${first.toFixed(1)} ms to the first line`);
console.log(`python_run: second run (kept worker) ${second.toFixed(1)} ms to the first line`);
console.log(`python_run: ratio second/first ${(second / first).toFixed(4)} (median of ${ROUNDS} pages)`);
