// The quick-question page and the dictation pill in Chromium against the stand-in, with the fake
// shell: a question streams its answer, the window follows the card's height, Ctrl+O hands the chat
// to the main window, Escape hides; the pill records Chromium's fake microphone on the shortcut's
// "start"/"stop", sends the recording to /api/transcribe and pastes the text.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  control,
  findChromium,
  launchBrowser,
  newPage,
  origin,
} from "./lib.mjs";
import { bundleScript } from "./bundle.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(resolve(here, "../../web/package.json"))(
  "playwright-core",
);

let browser;
let micBrowser;
let fakeHost;
before(async () => {
  browser = await launchBrowser();
  fakeHost = await bundleScript(
    resolve(here, "fake-host.ts"),
    undefined,
    "iife",
  );
  micBrowser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
      `--ignore-certificate-errors-spki-list=${process.env.QELT_E2E_SPKI}`,
    ],
  });
});
after(async () => {
  await browser?.close();
  await micBrowser?.close();
});
beforeEach(() => control.reset());

const seed = (body) => control.request("POST", "/__standin/seed", body);

async function quickPage({ handlers = "", query = "" } = {}) {
  const user = await seed({
    email: "anna@example.org",
    name: "Анна",
    chats: [],
  });
  const page = await newPage(browser, { desktop: true });
  await page.addInitScript({
    content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)};
      window.__fakeHost.handlers.quick_shortcut_label = () => "Ctrl + Shift + Пробел"; ${handlers}`,
  });
  await page.setViewportSize({ width: 720, height: 640 });
  await page.goto(origin + "/quick.html" + query);
  return page;
}

const calls = (page, name) =>
  page.evaluate((n) => window.__fakeHost.callsOf(n), name);

describe("the quick page", () => {
  test("a question streams its answer; the window follows the card; Ctrl+O and Escape", async () => {
    const page = await quickPage();
    const field = page.locator("textarea.quick-field");
    await field.waitFor();
    assert.equal(await field.getAttribute("placeholder"), "Спросите Квелт");
    await page.getByText("Ctrl + Shift + Пробел - вызвать").waitFor();
    // The page is transparent around an opaque card.
    const bg = await page.evaluate(() => [
      getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.querySelector(".quick-card")).backgroundColor,
    ]);
    assert.equal(bg[0], "rgba(0, 0, 0, 0)");
    assert.notEqual(bg[1], "rgba(0, 0, 0, 0)");

    await field.press("Enter");
    await field.fill("Что такое стенд?");
    await field.press("Enter");
    await page.locator(".quick-answer-text").getByText("Вы написали").waitFor();
    await page.getByRole("button", { name: "Копировать" }).waitFor();
    const posts = (await control.log()).filter(
      (r) => r.method === "POST" && r.path === "/api/chat",
    );
    assert.equal(posts.length, 1, "the empty Enter sent nothing");
    assert.equal(posts[0].json.content, "Что такое стенд?");
    assert.equal(await field.getAttribute("placeholder"), "Уточнить…");

    const card = await page.locator(".quick-card").boundingBox();
    const heights = (await calls(page, "quick_resize")).map((a) => a.height);
    assert.equal(heights.at(-1), Math.ceil(card.height) + 24);

    assert.equal(posts[0].json.chatId, null);
    await page.keyboard.press("Control+o");
    const opened = await calls(page, "open_in_main");
    assert.equal(opened.length, 1);
    assert.match(opened[0].chatId, /./);
    assert.equal(await page.locator(".quick-answer").count(), 0);

    await page.keyboard.press("Escape");
    assert.equal((await calls(page, "quick_hide")).length, 1);
    assert.deepEqual(page.errors, []);
  });

  test("the copy button of a code block in the answer puts the code on the clipboard", async () => {
    const page = await quickPage();
    await page
      .context()
      .grantPermissions(["clipboard-read", "clipboard-write"], { origin });
    const field = page.locator("textarea.quick-field");
    await field.fill("Покажи код");
    await field.press("Enter");
    // Copy once the answer is whole, so the code on the clipboard is the block's final text.
    await page.locator(".quick-actions").waitFor();
    const block = page.locator(".quick-answer-text .code");
    await block.getByRole("button", { name: "Копировать" }).click();
    await block.getByRole("button", { name: "Скопировано" }).waitFor();
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      'console.log("эхо");',
    );
    await block.getByRole("button", { name: "Копировать" }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("the model menu lists auto and eight models, and the choice is stored", async () => {
    const page = await quickPage();
    await page.getByTitle("Модель для быстрого вопроса - запомнится").click();
    const rows = page
      .getByRole("listbox", { name: "Модель" })
      .getByRole("option");
    assert.equal(await rows.count(), 9);
    await rows.nth(2).click();
    const stored = await page.evaluate(() =>
      localStorage.getItem("quick_model"),
    );
    assert.match(stored, /./);
    assert.notEqual(stored, "auto");
    // Escape closes an open menu first and keeps the window.
    await page.getByTitle("Модель для быстрого вопроса - запомнится").click();
    await page.keyboard.press("Escape");
    assert.equal(await rows.count(), 0);
    assert.equal((await calls(page, "quick_hide")).length, 0);
  });
});

describe("the dictation pill", () => {
  async function pillPage(handlers) {
    const user = await seed({
      email: "anna@example.org",
      name: "Анна",
      chats: [],
    });
    const context = await micBrowser.newContext({ locale: "ru-RU" });
    await context.grantPermissions(["microphone"], { origin });
    await context.addInitScript({ content: fakeHost });
    await context.addInitScript({
      content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)}; ${handlers}`,
    });
    const page = await context.newPage();
    await page.setViewportSize({ width: 300, height: 64 });
    await page.goto(origin + "/quick.html?mode=dictate");
    await page.getByText("Диктовка").waitFor();
    return page;
  }
  const fire = (page, payload) =>
    page.evaluate((p) => window.__fakeHost.fire("dictate", p), payload);

  test("a held press is transcribed and pasted; a slip says nothing was heard", async () => {
    await control.script({
      path: "/api/transcribe",
      status: 200,
      body: { text: "Привет из диктовки" },
    });
    const page = await pillPage(
      `window.__fakeHost.handlers.paste_text = () => "pasted";`,
    );
    assert.equal(
      await page.evaluate(() =>
        document.body.classList.contains("dictate-body"),
      ),
      true,
    );
    await fire(page, "start");
    await page
      .getByText("Слушаю - отпустите клавиши, когда закончите")
      .waitFor();
    await page.waitForTimeout(1200);
    await fire(page, "stop");
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("paste_text").length === 1,
    );
    assert.deepEqual(await calls(page, "paste_text"), [
      { text: "Привет из диктовки", restore: true },
    ]);
    const sent = (await control.log()).filter(
      (r) => r.path === "/api/transcribe",
    );
    assert.equal(sent.length, 1);

    await fire(page, "start");
    await page.getByText("Слушаю").waitFor();
    await page.waitForTimeout(300);
    await fire(page, "stop");
    await page.getByText("Ничего не расслышали").waitFor();
    assert.equal(
      (await control.log()).filter((r) => r.path === "/api/transcribe").length,
      1,
    );

    // A new press during the message's 1.5 s cancels its hide.
    const hides = (await calls(page, "dictate_hide")).length;
    await fire(page, "start");
    await page.getByText("Слушаю").waitFor();
    await page.waitForTimeout(1800);
    assert.equal(await page.getByText("Слушаю").count(), 1);
    assert.equal((await calls(page, "dictate_hide")).length, hides);
  });

  test("a second press while the first is transcribed keeps the pill on the new recording", async () => {
    await control.script({
      path: "/api/transcribe",
      delayMs: 1500,
      status: 200,
      body: { text: "первая" },
    });
    const page = await pillPage(
      `window.__fakeHost.handlers.paste_text = () => "pasted";`,
    );
    await fire(page, "start");
    await page.getByText("Слушаю").waitFor();
    await page.waitForTimeout(1000);
    await fire(page, "stop");
    await page.getByText("Распознаю…").waitFor();
    await fire(page, "start");
    await page.getByText("Слушаю").waitFor();
    // The first transcription comes back meanwhile: it neither pastes nor hides the new recording.
    await page.waitForFunction(() =>
      performance
        .getEntriesByType("resource")
        .some((e) => e.name.endsWith("/api/transcribe") && e.responseEnd > 0),
    );
    await page.waitForTimeout(300);
    assert.equal(await page.getByText("Слушаю").count(), 1);
    assert.deepEqual(await calls(page, "paste_text"), []);
    assert.deepEqual(await calls(page, "dictate_hide"), []);
    // The first text is not lost: it is pasted before the second's.
    await page.waitForTimeout(700);
    await fire(page, "stop");
    await page.waitForFunction(
      () => window.__fakeHost.callsOf("paste_text").length === 1,
    );
    const [{ text }] = await calls(page, "paste_text");
    assert.match(text, /^первая Расшифровка «voice\.\w+»: \d+ байт\.$/);
    assert.equal(await page.evaluate(() => window.__fakeHost.visible), false);
  });

  test("a paste that fell back to the clipboard says so", async () => {
    const page = await pillPage(
      `window.__fakeHost.handlers.paste_text = () => "clipboard";`,
    );
    await fire(page, "start");
    await page.getByText("Слушаю").waitFor();
    await page.waitForTimeout(1200);
    await fire(page, "stop");
    await page.getByText("Текст в буфере обмена - вставьте его сами").waitFor();
    // The paste hid the pill, as the native host does; the page shows it again for its message.
    await page.waitForFunction(() => window.__fakeHost.visible);
    assert.deepEqual(await calls(page, "plugin:window|show"), [{}]);
  });
});
