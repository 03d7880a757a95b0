// The built pages as the ordinary web application (browser mode: no shell).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("the app page from the stand-in is titled Квелт and runs without page errors", async () => {
  const page = await newPage(browser);
  const reply = await page.goto(origin + "/");
  assert.equal(reply.status(), 200);
  assert.equal(await page.title(), "Квелт");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ru");
  assert.equal(await page.evaluate(() => "__qeltHost" in window), false);
  assert.deepEqual(page.errors, []);
});

test("the quick page carries its body class and title", async () => {
  const page = await newPage(browser);
  await page.goto(origin + "/quick.html");
  assert.equal(await page.title(), "Быстрый вопрос");
  assert.equal(await page.evaluate(() => document.body.classList.contains("quick-body")), true);
});
