// Python runs in the browser build on the runtime served from the app's origin: a program that reads
// the CSV file beside it, a second run on the kept worker, an error that leaves the worker usable, a
// package the runtime does not have, a stop that makes the next run load again, and a runtime file
// changed on its way to the page, which stops the run before anything runs.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { control, launchBrowser } from "./lib.mjs";
import { openCodeProject, runFile as runCodeFile } from "./code-lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const LOADING = "Загружаем Python… около 10 МБ, только при первом запуске";
const FILES = {
  "calc/main.py": [
    "import csv, helper",
    "with open('data.csv', newline='') as f:",
    "    rows = list(csv.DictReader(f))",
    "print('строк:', len(rows))",
    "print('сумма:', helper.total(int(r['n']) for r in rows))",
  ].join("\n"),
  "calc/helper.py": "def total(xs):\n    return sum(xs)",
  "calc/data.csv": "name,n\nа,1\nб,2\nв,39",
  "boom.py": "print('до')\nraise ValueError('плохое значение')",
  "need.py": "import numpy\nprint('numpy есть')",
};
// Opens the project; the page keeps the addresses of the runtime files it reads.
const openProject = () =>
  openCodeProject(browser, "Расчёт", FILES, (page) => {
    page.runtimeRequests = [];
    page.on("request", (r) => {
      if (r.url().includes("/pyodide/")) page.runtimeRequests.push(r.url());
    });
  });

const lines = (page) =>
  page
    .locator(".ide-output-body > div")
    .evaluateAll((els) =>
      els.map((e) => [e.className.replace("ide-out-", ""), e.textContent]),
    );

/** Opens a file, runs it and waits for its "Готово"; returns every output line. */
async function runFile(page, path) {
  await runCodeFile(page, path, /^Готово$/, 60_000);
  return lines(page);
}

describe("python runs", () => {
  test("a program reads the CSV beside it; the worker is kept; errors and missing packages are lines", async () => {
    const page = await openProject();
    assert.deepEqual(await runFile(page, "calc/main.py"), [
      ["sys", "▶ calc/main.py"],
      ["sys", LOADING],
      ["out", "строк: 3"],
      ["out", "сумма: 42"],
      ["sys", "Готово"],
    ]);
    const loaded = page.runtimeRequests.length;
    assert.equal(loaded, 5, page.runtimeRequests.join("\n"));

    const boom = await runFile(page, "boom.py");
    assert.deepEqual(
      boom.map(([k]) => k),
      ["sys", "out", "err", "sys"],
    );
    assert.deepEqual(boom[1], ["out", "до"]);
    const error = boom[2][1];
    // The program's own frames only, not those of the runtime that ran it.
    assert.equal(
      error,
      'Traceback (most recent call last):\n  File "/home/pyodide/boom.py", line 2, in <module>\n' +
        "    raise ValueError('плохое значение')\nValueError: плохое значение",
    );

    assert.deepEqual(await runFile(page, "need.py"), [
      ["sys", "▶ need.py"],
      [
        "err",
        "Модуля numpy нет: в Python программы есть только стандартная библиотека и файлы проекта",
      ],
      ["sys", "Готово"],
    ]);
    // The same worker: nothing was read again.
    assert.equal(page.runtimeRequests.length, loaded);
    assert.deepEqual(page.errors, []);
  });

  test("an edited helper is used by the next run; a stop loads the runtime again", async () => {
    const page = await openProject();
    await runFile(page, "calc/main.py");

    await page.locator('.ide-tree button[title="calc/helper.py"]').click();
    await page.locator(".ide-crumbs", { hasText: "helper.py" }).waitFor();
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" * 10");
    const again = await runFile(page, "calc/main.py");
    assert.deepEqual(again.slice(1), [
      ["out", "строк: 3"],
      ["out", "сумма: 420"],
      ["sys", "Готово"],
    ]);

    // A run that waits for ever is stopped; the next run starts a new worker and loads again.
    await page.locator('.ide-tree button[title="boom.py"]').click();
    await page.locator(".ide-crumbs", { hasText: "boom.py" }).waitFor();
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+a");
    await page.keyboard.type(
      "import time\nprint('жду')\nwhile True: time.sleep(0.01)\n",
    );
    await page.getByRole("button", { name: "▶ Запустить" }).click();
    await page.locator(".ide-out-out", { hasText: "жду" }).waitFor();
    await page.getByRole("button", { name: "■ Стоп" }).click();
    await page.locator(".ide-out-sys", { hasText: "Остановлено" }).waitFor();
    const loaded = page.runtimeRequests.length;
    const after = await runFile(page, "calc/main.py");
    assert.deepEqual(after[1], ["sys", LOADING]);
    assert.deepEqual(after.at(-2), ["out", "сумма: 420"]);
    assert.equal(page.runtimeRequests.length, loaded + 5);
    assert.deepEqual(page.errors, []);
  });

  test("a changed runtime file stops the run before anything runs", async () => {
    const page = await openProject();
    // The served file with one byte changed.
    const body = readFileSync(
      new URL("../../web/dist/pyodide/python_stdlib.zip", import.meta.url),
    );
    body[body.length >> 1] ^= 1;
    await page.route("**/pyodide/python_stdlib.zip", (route) =>
      route.fulfill({ body, contentType: "application/zip" }),
    );
    const out = await runFile(page, "boom.py");
    assert.deepEqual(out, [
      ["sys", "▶ boom.py"],
      ["sys", LOADING],
      [
        "err",
        "Файл Python python_stdlib.zip повреждён или подменён: проверка не пройдена, программа не запущена",
      ],
      ["sys", "Готово"],
    ]);
    assert.equal(await page.locator(".ide-relay, .ide-run-relay").count(), 0);
    assert.deepEqual(page.errors, []);
  });
});
