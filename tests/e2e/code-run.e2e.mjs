// Running a project's files in the browser build: a script's output in a sandboxed worker, its
// 15-second limit on the page's clock, a request from a run that carries none of the user's
// credentials, and an HTML run whose console reaches the output while forged messages do not.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, origin } from "./lib.mjs";
import { openCodeProject, runFile } from "./code-lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const FILES = {
  "obj.js": "console.log({ a: 1 });\nconsole.warn('w', 2);",
  "loop.js": "while (true) {}",
  "net.js": `fetch(${JSON.stringify(origin + "/api/me?from=run")}).then((r) => console.log("status " + r.status), (e) => console.log("ended " + e.name));`,
  "page.js": "document.title = 't';",
  "index.html":
    '<!DOCTYPE html><html><head><title>t</title></head><body><h1>Страница</h1><script>console.error("x"); console.log("page", { n: 1 });</script></body></html>',
};
const openRunner = () =>
  openCodeProject(browser, "Запуски", FILES, (page) => page.clock.install());

describe("code runs", () => {
  test("a script prints indented JSON; an endless loop stops at 15 s; a request goes without credentials", async () => {
    const page = await openRunner();
    assert.deepEqual(await runFile(page, "obj.js", "Готово"), [
      ["ide-out-sys", "▶ obj.js"],
      ["ide-out-out", '{\n  "a": 1\n}'],
      ["ide-out-err", "w 2"],
      ["ide-out-sys", "Готово"],
    ]);

    await runFile(page, "loop.js", "▶ loop.js");
    await page.getByRole("button", { name: "■ Стоп" }).waitFor();
    await page.clock.fastForward(14_000);
    assert.equal(await page.locator(".ide-out-err").count(), 0);
    await page.clock.fastForward(1_500);
    await page
      .locator(".ide-out-err", {
        hasText: "Остановлено: скрипт работал дольше 15 секунд",
      })
      .waitFor();
    await page.getByRole("button", { name: "▶ Запустить" }).waitFor();

    await runFile(page, "net.js", /^(status|ended) /);
    const [me] = (await control.log()).filter(
      (r) => r.path === "/api/me?from=run",
    );
    assert.ok(me, "the run's request reached the service");
    assert.equal(me.headers.authorization, undefined);
    assert.equal(me.headers.cookie, undefined);
    assert.equal(me.headers.origin, "null");
    assert.deepEqual(page.errors, []);
  });

  test("an HTML run shows the page with its console; a page script opens its page; forged lines are ignored", async () => {
    const page = await openRunner();
    const lines = await runFile(page, "index.html", "page");
    assert.deepEqual(lines.slice(1), [
      ["ide-out-err", "x"],
      ["ide-out-out", 'page {"n":1}'],
    ]);
    const frame = page.frameLocator('iframe[title="Просмотр"]');
    await frame.getByRole("heading", { name: "Страница" }).waitFor();
    await page.evaluate(() =>
      window.postMessage({ __qelt: 1, k: "err", s: "forged" }, "*"),
    );
    await page.getByRole("tab", { name: "Вывод" }).click();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    assert.equal(
      await page.locator(".ide-output-body", { hasText: "forged" }).count(),
      0,
    );

    const run = await runFile(page, "page.js", "page");
    assert.equal(
      run[1][1],
      "page.js работает внутри страницы - открываем index.html",
    );
    await page.getByRole("tab", { name: "Просмотр", selected: true }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});
