// The chat screen in a real Chromium against the stand-in: a whole turn (ask, the streamed answer,
// stop, retry), a refused question, a pasted screenshot, and in desktop mode a large file that goes
// through the native upload with its progress. The page is the bundle of chat-page.tsx, served on
// the stand-in's origin so that its requests are the pages' own.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { control, findChromium, launchBrowser, newPage, origin } from "./lib.mjs";
import { longChat } from "../host/fixtures/long_chat.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../../web");
const esbuild = createRequire(resolve(web, "package.json"))("esbuild");
const shots = resolve(here, "../../build/e2e-shots");

let browser;
let bundle;
before(async () => {
  const out = await esbuild.build({
    entryPoints: [resolve(here, "chat-page.tsx")],
    outdir: "/chat",
    write: false,
    bundle: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    loader: { ".woff2": "empty", ".woff": "empty", ".ttf": "empty" },
    logLevel: "warning",
    absWorkingDir: web,
    nodePaths: [resolve(web, "node_modules")],
  });
  bundle = {
    js: out.outputFiles.find((f) => f.path.endsWith(".js")).text,
    css: out.outputFiles.find((f) => f.path.endsWith(".css"))?.text ?? "",
  };
  browser = await launchBrowser();
  mkdirSync(shots, { recursive: true });
});
after(() => browser?.close());
beforeEach(() => control.reset());

async function chatPage({ desktop = false, size = { width: 921, height: 691 }, on = browser } = {}) {
  const page = await newPage(on, { desktop });
  await page.setViewportSize(size);
  await page.route(origin + "/__chat.html", (route) =>
    route.fulfill({
      contentType: "text/html; charset=utf-8",
      body: `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>chat</title>
<style>html,body,#root{margin:0;height:100%}#root{display:flex}</style>
<link rel="stylesheet" href="/__chat.css"></head><body><div id="root"></div>
<script type="module" src="/__chat.js"></script></body></html>`,
    }),
  );
  await page.route(origin + "/__chat.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: bundle.js }),
  );
  await page.route(origin + "/__chat.css", (route) => route.fulfill({ contentType: "text/css", body: bundle.css }));
  await page.goto(origin + "/__chat.html");
  await page.waitForFunction(() => document.title === "chat ready");
  // A guest session, as the sign-in screen's guest button makes it.
  await page.evaluate(async () => {
    const { api } = window.chatPage;
    await api.api("/api/billing/checkout", { method: "POST" });
    const { token } = await api.api("/api/auth/token");
    await api.setToken(token);
    window.chatPage.mount();
  });
  // The screen's effects (its page-event listeners among them) run after the first paint.
  await field(page).waitFor();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  await control.request("DELETE", "/__standin/log");
  return page;
}

const field = (page) => page.getByRole("textbox", { name: "Сообщение" });
const chatPosts = async () => (await control.log()).filter((r) => r.method === "POST" && r.path === "/api/chat");

describe("browser mode", () => {
  test("ask, watch the answer stream, stop it, and answer again", async () => {
    const page = await chatPage();
    await control.script({ path: "/api/chat", pieceDelayMs: 60 });
    await field(page).fill("Расскажи длинную историю");
    await field(page).press("Enter");
    const answer = page.locator(".msg-bot").first();
    await answer.locator(".md").waitFor();
    const early = await answer.locator(".md").innerText();
    await page.waitForFunction((n) => document.querySelector(".msg-bot .md").innerText.length > n, early.length);
    await page.screenshot({ path: resolve(shots, "chat-streaming-921.png") });
    await page.getByRole("button", { name: "Остановить" }).click();
    await page.locator(".msg-bot.done").waitFor();

    const [first] = await chatPosts();
    assert.deepEqual(first.json.models, ["auto"]);
    assert.match(first.json.rid, /^r[0-9a-z]+$/);
    assert.equal("chatId" in first.json, false);
    // The stop request leaves in the background.
    let stop;
    for (let i = 0; i < 50 && !stop; i++) {
      stop = (await control.log()).find((r) => r.path === "/api/chat/stop");
      if (!stop) await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(stop.json, { rid: first.json.rid, ids: [] });
    assert.equal(await page.locator(".toast").count(), 0);
    const chatId = (await page.evaluate(() => window.chatPage.created))[0];
    assert.ok(chatId);

    await page.getByRole("button", { name: "Ответить заново" }).click();
    await page.locator(".msg-bot.done").waitFor();
    await page.waitForFunction(() => !document.querySelector(".msg-bot.streaming"), null, { timeout: 15000 });
    const retry = (await chatPosts())[1];
    assert.equal(retry.json.chatId, chatId);
    assert.equal(retry.json.content, "");
    assert.ok(retry.json.answerTo && retry.json.replace);
    assert.equal(await page.locator(".msg-bot").count(), 1);
    assert.match(await page.locator(".msg-bot .md").innerText(), /Расскажи длинную историю/);
    await page.screenshot({ path: resolve(shots, "chat-answered-921.png") });
    await page.evaluate(() => (document.documentElement.dataset.theme = "dark"));
    await page.waitForTimeout(400);
    await page.screenshot({ path: resolve(shots, "chat-answered-921-dark.png") });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a refused question shows the service's text and comes back into the field", async () => {
    const page = await chatPage({ size: { width: 1920, height: 1080 } });
    await page.screenshot({ path: resolve(shots, "chat-empty-1920.png") });
    await control.script({ path: "/api/chat", status: 400, body: { error: "Лимит" } });
    await field(page).fill("Сколько стоит?");
    await field(page).press("Enter");
    await page.locator(".toast", { hasText: "Лимит" }).waitFor();
    assert.equal(await field(page).inputValue(), "Сколько стоит?");
    assert.equal(await page.locator(".msg").count(), 0);
    await page.context().close();
  });

  test("a pasted screenshot without a name is uploaded as image.png", async () => {
    const page = await chatPage();
    await field(page).focus();
    await page.evaluate(() => {
      const bytes = Uint8Array.from(
        atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="),
        (c) => c.charCodeAt(0),
      );
      const data = new DataTransfer();
      data.items.add(new File([bytes], "", { type: "image/png" }));
      document
        .querySelector("textarea")
        .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.locator(".att-chip", { hasText: "image.png" }).waitFor();
    const upload = (await control.log()).find((r) => r.path === "/api/upload");
    assert.equal(upload.status, 200);
    await page.context().close();
  });
});

const scrollUp = readFileSync(resolve(here, "../host/fixtures/scroll_up.js"), "utf8");
const conversation = JSON.parse(readFileSync(resolve(here, "../host/fixtures/chat-conversation.json"), "utf8"));

/** The chat page showing the fixture conversation as the service holds it, signed in as its owner. */
async function conversationPage(size) {
  const page = await chatPage({ size });
  const seeded = await control.request("POST", "/__standin/seed", { chats: [conversation] });
  await page.evaluate(async ({ token, chatId }) => {
    await window.chatPage.api.setToken(token);
    window.chatPage.mount(chatId);
  }, { token: seeded.token, chatId: seeded.chats[0].id });
  await page.locator(".msg-bot.done .art-card").first().waitFor();
  return { page, chatId: seeded.chats[0].id };
}

describe("a conversation with its answers", () => {
  test("opens a page as an artefact in a sandboxed frame that reaches no network, and its code", async () => {
    const { page } = await conversationPage({ width: 1920, height: 1080 });
    const card = page.locator(".art-card", { hasText: "Кофейня «Зерно»" });
    assert.match(await card.innerText(), /Страница · HTML · \d+ строк/);
    await card.click();
    const panel = page.getByRole("complementary", { name: "Результат" });
    const frame = panel.locator("iframe");
    assert.equal(await frame.getAttribute("sandbox"), "allow-scripts");
    assert.equal(await card.locator(".art-go").innerText(), "Открыто");
    const preview = page.frames().find((f) => f !== page.mainFrame());
    await preview.waitForFunction(() => !!document.querySelector("#order"));
    const reach = await preview.evaluate(async () => {
      const got = await fetch(location.origin === "null" ? "https://app.localhost/api/health" : "/api/health").then(
        () => "reached",
        () => "blocked",
      );
      return { got, origin: location.origin, parent: (() => { try { return !!window.parent.document; } catch { return false; } })() };
    });
    assert.deepEqual(reach, { got: "blocked", origin: "null", parent: false });
    await page.screenshot({ path: resolve(shots, "chat-artefact-1920.png") });
    await page.evaluate(async () => {
      document.documentElement.dataset.theme = "dark";
      await new Promise((r) => requestAnimationFrame(r));
      const finite = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
      await Promise.all(finite.map((a) => a.finished.catch(() => {})));
    });
    await page.screenshot({ path: resolve(shots, "chat-artefact-1920-dark.png") });
    await panel.getByRole("tab", { name: "Код" }).click();
    await panel.locator(".code-view .hljs-tag").first().waitFor();
    await page.setViewportSize({ width: 921, height: 691 });
    await page.screenshot({ path: resolve(shots, "chat-artefact-921.png") });
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("a table downloads as CSV for a spreadsheet; a selection in one answer gets the toolbar, across two none", async () => {
    const { page } = await conversationPage({ width: 1280, height: 800 });
    await page.locator(".art-card", { hasText: "Меню кофейни" }).click();
    const panel = page.getByRole("complementary", { name: "Результат" });
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      panel.getByRole("button", { name: "Скачать .csv" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "Меню-кофейни.csv");
    const bytes = readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.match(bytes.subarray(3).toString("utf8"), /^Напиток;Объём, мл;Цена, ₽;Обжарка\nЭспрессо;30;180;тёмная/);

    const select = (fromAnswer, toAnswer) =>
      page.evaluate(
        async ([a, b]) => {
          const texts = [...document.querySelectorAll(".msg-bot .md p")];
          const start = texts.find((p) => p.closest(".msg-bot") === document.querySelectorAll(".msg-bot")[a]);
          const end = texts.findLast((p) => p.closest(".msg-bot") === document.querySelectorAll(".msg-bot")[b]);
          // Scrolling hides the toolbar: the selection is made once the list has scrolled.
          const list = document.querySelector(".msg-scroll");
          const before = list.scrollTop;
          start.scrollIntoView({ block: "center" });
          if (list.scrollTop !== before) await new Promise((r) => list.addEventListener("scroll", r, { once: true }));
          const range = document.createRange();
          range.setStart(start.firstChild, 0);
          range.setEnd(end.firstChild, Math.min(12, end.firstChild.length));
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
        },
        [fromAnswer, toAnswer],
      );
    await select(1, 1);
    const toolbar = page.getByRole("toolbar", { name: "Выделенный текст" });
    await toolbar.waitFor();
    await page.screenshot({ path: resolve(shots, "chat-selection-1280.png") });
    await toolbar.getByRole("button", { name: "Спросить про это" }).click();
    await toolbar.waitFor({ state: "detached" });
    assert.match(await field(page).inputValue(), /^> Функция скла\n\n$/);
    // Another model for the last question: the picker opens above the composer, without «Авто».
    await page.getByRole("button", { name: "Другая модель" }).last().click();
    const picker = page.getByRole("dialog", { name: "Выбор модели" });
    await picker.waitFor();
    assert.equal(await picker.getByText("Авто", { exact: true }).count(), 0);
    await page.screenshot({ path: resolve(shots, "chat-other-model-1280.png") });
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });

    await select(0, 1);
    // The toolbar decides 10 ms after the button is released.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await toolbar.count(), 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("the composer's field", () => {
  test("grows with its text up to 240 px and back, and keeps its height while a line fills", async () => {
    const page = await chatPage();
    const height = () => field(page).evaluate((el) => el.getBoundingClientRect().height);
    await field(page).fill("Одна строка");
    const one = await height();
    await field(page).fill("1\n2\n3\n4");
    const four = await height();
    await field(page).fill(Array.from({ length: 40 }, (_, i) => "строка " + i).join("\n"));
    const many = await height();
    await field(page).fill("");
    const empty = await height();
    assert.ok(four > one * 2, `four lines ${four} px, one ${one} px`);
    assert.equal(many, 240);
    assert.equal(empty, one);
    // Typing within a line sets no new height: the box around the field is not laid out again.
    const sets = await field(page).evaluate(async (el) => {
      let n = 0;
      const seen = new MutationObserver((records) => (n += records.length));
      seen.observe(el, { attributes: true, attributeFilter: ["style"] });
      for (const ch of "абвгд") {
        el.focus();
        document.execCommand("insertText", false, ch);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
      seen.disconnect();
      return n;
    });
    assert.equal(sets, 0);
    assert.equal(await field(page).inputValue(), "абвгд");
    await page.context().close();
  });
});

describe("a long chat", () => {
  test("200 messages open at the last one, stay there while formulas arrive, and each can be scrolled to", async () => {
    const page = await chatPage();
    const seeded = await control.request("POST", "/__standin/seed", { chats: [longChat(200)] });
    // The formula library loads only once the first formula is rendered, after the list first painted.
    assert.equal(await page.evaluate(() => document.querySelector(".katex") === null), true);
    await page.evaluate(async ({ token, chatId }) => {
      await window.chatPage.api.setToken(token);
      window.chatPage.mount(chatId);
    }, { token: seeded.token, chatId: seeded.chats[0].id });
    await page.locator(".msg-group.last .msg-bot.done .katex").first().waitFor();
    const place = await page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const list = document.querySelector(".msg-scroll");
      const view = list.getBoundingClientRect();
      const last = [...list.querySelectorAll("[data-msg]")].at(-1).getBoundingClientRect();
      return {
        gap: list.scrollHeight - list.scrollTop - list.clientHeight,
        lastShown: last.bottom <= view.bottom + 1 && last.bottom > view.top,
      };
    });
    assert.ok(place.gap < 2, `the list ends ${place.gap} px below what is shown`);
    assert.ok(place.lastShown, "the last message is on screen");

    // Upwards from the bottom, half a screen at a time, until the top stays the top: every message
    // comes into view (the earlier groups of a long chat go in above while it is read), and the
    // group at the top of the view moves by exactly the scroll, however the content above it
    // changes height as it comes near (the page's own anchoring: the engine's is off).
    const { ids: seen, jumps } = await page.evaluate(`(async () => { ${scrollUp} })()`);
    assert.deepEqual(jumps, [], "the view jumped while the list scrolled up");
    assert.deepEqual(seen.sort(), [...seeded.chats[0].messages].sort());
    await page.screenshot({ path: resolve(shots, "chat-long-921.png") });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

// Pages of answers that try to reach the network ahead of the preview's policy, or around it.
const leak = (name) => `${origin}/__leak/${name}`;
const BYPASSES = [
  [
    "a script before <head>",
    `<!doctype html>\n<script>new Image().src = "${leak("script-first")}";</script>\n<html><head><title>Сценарий до head</title></head>\n<body><p>Страница</p></body></html>`,
  ],
  [
    "<head inside a comment",
    `<!-- шаблон: <head> -->\n<html><head><title>Комментарий с head</title></head>\n<body><p>Страница</p><img src="${leak("comment-head")}"></body></html>`,
  ],
  [
    "a second <head> after the content",
    `<title>Вторая голова</title><body><p>Страница</p><img src="${leak("second-head")}">\n<script>fetch("${leak("second-head-fetch")}").catch(() => {})</script>\n<head></head></body>`,
  ],
  [
    "a <meta http-equiv> policy of its own",
    `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="default-src * 'unsafe-inline'">\n<title>Своя политика</title></head><body><p>Страница</p><img src="${leak("own-policy")}">\n<script>fetch("${leak("own-policy-fetch")}").catch(() => {})</script></body></html>`,
  ],
];

describe("the artefact preview", () => {
  test("no page reaches the network, whatever it puts before or around its head", async (t) => {
    // Chromium's own local-network check would stop the frame's requests to the loopback stand-in
    // as well; without it only the preview's policy stands between the page and the service.
    const open = await launchBrowser(["--disable-features=LocalNetworkAccessChecks"]);
    t.after(() => open.close());
    const page = await chatPage({ size: { width: 1280, height: 800 }, on: open });
    const seeded = await control.request("POST", "/__standin/seed", {
      chats: [
        {
          title: "Обходы",
          kind: "chat",
          messages: BYPASSES.flatMap(([name, html]) => [
            { role: "user", content: "Страница: " + name },
            { role: "assistant", model_id: "claude-sonnet-5.5", content: "```html\n" + html + "\n```" },
          ]),
        },
      ],
    });
    await page.evaluate(async ({ token, chatId }) => {
      await window.chatPage.api.setToken(token);
      window.chatPage.mount(chatId);
    }, { token: seeded.token, chatId: seeded.chats[0].id });
    await page.locator(".msg-bot.done .art-card").first().waitFor();
    assert.equal(await page.locator(".art-card").count(), BYPASSES.length);
    await control.request("DELETE", "/__standin/log");

    const panel = page.getByRole("complementary", { name: "Результат" });
    for (let i = 0; i < BYPASSES.length; i++) {
      await page.locator(".art-card").nth(i).click();
      const frame = panel.locator("iframe");
      await frame.waitFor();
      // The page itself is shown: its paragraph is there, in the sandboxed frame.
      await frame.contentFrame().getByText("Страница").waitFor();
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    }
    const reached = (await control.log()).filter((r) => r.path.startsWith("/__leak/")).map((r) => r.path);
    assert.deepEqual(reached, []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("desktop mode", () => {
  test("a 20 MB file goes through the native upload with its progress, and can be cancelled", async () => {
    const page = await chatPage({ desktop: true });
    await page.evaluate(() => {
      window.uploads = [];
      window.__fakeHost.handlers.upload_file = (args) =>
        new Promise((resolve, reject) => window.uploads.push({ args, resolve, reject }));
      window.__fakeHost.handlers.upload_cancel = ({ id }) => {
        const u = window.uploads.find((x) => x.args.id === id);
        u?.reject(new Error("cancelled"));
        return null;
      };
      const file = (name) => ({
        name,
        type: "video/mp4",
        data: new Uint8Array(0),
        path: "/home/u/" + name,
        size: 20 * 1024 * 1024,
      });
      window.dispatchEvent(new CustomEvent("qelt:attach", { detail: [file("film.mp4"), file("second.mp4")] }));
    });
    await page.waitForFunction(() => window.uploads.length === 1);
    const args = await page.evaluate(() => window.uploads[0].args);
    assert.equal(args.url, origin + "/api/upload");
    assert.equal(args.path, "/home/u/film.mp4");
    assert.match(args.id, /^att-\d+-[0-9a-z]{5}$/);
    assert.deepEqual(args.form, { name: "film.mp4", fields: {} });

    await page.evaluate(() => {
      const { args } = window.uploads[0];
      window.__fakeHost.send(args.onProgress, { sent: 10 * 1024 * 1024, total: 20 * 1024 * 1024 });
    });
    await page.locator(".att-chip.progress", { hasText: "50%" }).waitFor();
    await field(page).fill("Что в ролике?");
    await field(page).press("Enter");
    assert.equal((await chatPosts()).length, 0, "Enter during an upload sends nothing");

    await page.evaluate(() =>
      window.uploads[0].resolve({
        status: 200,
        body: JSON.stringify({ url: "/api/media/f9/film.mp4", name: "film.mp4", type: "video/mp4", size: 20971520 }),
      }),
    );
    await page.locator(".att-chip:not(.progress)", { hasText: "film.mp4" }).waitFor();
    await page.waitForFunction(() => window.uploads.length === 2);
    await page.getByRole("button", { name: "Отменить загрузку" }).click();
    await page.locator(".att-chip.progress").waitFor({ state: "detached" });
    assert.equal(await page.locator(".toast").count(), 0, "a cancelled upload is silent");
    const cancels = await page.evaluate(() => window.__fakeHost.callsOf("upload_cancel").map((a) => a.id));
    assert.deepEqual(cancels, [await page.evaluate(() => window.uploads[1].args.id)]);
    await page.context().close();
  });
});

describe("dictation", () => {
  test("a recording from the microphone is transcribed into the field after its text", async () => {
    const { chromium } = createRequire(resolve(web, "package.json"))("playwright-core");
    const withMic = await chromium.launch({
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
    try {
      const page = await chatPage({ on: withMic });
      await page.context().grantPermissions(["microphone"], { origin });
      await field(page).fill("Итак,");
      await page.getByRole("button", { name: "Надиктовать" }).click();
      await page.getByRole("button", { name: "Остановить запись" }).waitFor();
      await page.waitForTimeout(1200);
      await page.getByRole("button", { name: "Остановить запись" }).click();
      await page.waitForFunction(() => document.querySelector("textarea").value.startsWith("Итак, Расшифровка «"));
      const sent = (await control.log()).filter((r) => r.path === "/api/transcribe");
      assert.equal(sent.length, 1);
      await page.getByRole("button", { name: "Надиктовать" }).waitFor();
    } finally {
      await withMic.close();
    }
  });
});
