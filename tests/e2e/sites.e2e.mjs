// The site preview, on-page editing, versions and the files view in a real browser, over chats
// seeded into the stand-in and opened in the real site builder, mounted alone (harness/sites.tsx).
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const fenced = (path, body, ticks = "```") =>
  `${ticks}${path.split(".").pop()} ${path}\n${body}\n${ticks}`;
const answer = (...files) => ({
  role: "assistant",
  content: "Готово.\n\n" + files.join("\n\n"),
});

const INDEX = `<!DOCTYPE html>
<html><head><link rel="stylesheet" href="style.css"></head><body>
<h1>Кофейня Зерно</h1>
<img src="hero.jpg" alt="Зал" width="320" height="200">
<p>Лучший кофе. <a href="about">О нас</a> <a href="#sec">К контактам</a> <a href="https://other.localhost/x">Карта</a></p>
<div style="height:2000px"></div>
<form data-success="Ждём вас!"><input name="phone"><button>Отправить</button></form>
<section id="sec"><h2>Контакты</h2></section>
</body></html>`;
const ABOUT = "<html><body><h1>О нас</h1></body></html>";
const CSS = "h1{color:rgb(200, 30, 30)}";
const README = "Запуск:\n```bash\nnpx serve .\n```\nГотово.";

async function seed(messages, title = "Кофейня") {
  const reply = await control.request("POST", "/__standin/seed", {
    chats: [{ title, messages }],
  });
  return { token: reply.token, chatId: reply.chats[0].id };
}

const siteChat = () => [
  { role: "user", content: "Сайт кофейни" },
  answer(
    fenced("index.html", INDEX),
    fenced("style.css", CSS),
    fenced("README.md", README, "````"),
    fenced("about.html", ABOUT),
  ),
];

async function openSite(page, { token, chatId }) {
  await page.goto(
    `${origin}/__standin/files/sites.html?token=${token}&chat=${chatId}`,
  );
  await page.getByTitle("Предпросмотр сайта").waitFor();
  return page.frameLocator('iframe[title="Предпросмотр сайта"]');
}

async function chatOf(page, seeded) {
  return page.evaluate(
    async ({ chatId, token }) =>
      (
        await fetch(`/api/chats/${chatId}`, {
          headers: { Authorization: "Bearer " + token },
        })
      ).json(),
    seeded,
  );
}

const toastText = (page) => page.getByRole("status").textContent();

describe("files view", () => {
  test("a README holding ``` in a four-backquote fence shows whole; site.zip passes unzip -t", async () => {
    const page = await newPage(browser);
    await openSite(page, await seed(siteChat()));
    await page.getByRole("button", { name: "Код" }).click();
    const tabs = await page.getByRole("tab").allTextContents();
    assert.deepEqual(tabs, [
      "README.md",
      "about.html",
      "index.html",
      "style.css",
    ]);
    await page.getByRole("tab", { name: "README.md" }).click();
    assert.equal(await page.getByRole("tabpanel").textContent(), README);

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Скачать .zip" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "site.zip");
    const dir = mkdtempSync(join(tmpdir(), "qelt-e2e-zip-"));
    try {
      const file = join(dir, "site.zip");
      await download.saveAs(file);
      const env = { ...process.env, LC_ALL: "C.UTF-8" };
      assert.match(
        execFileSync("unzip", ["-t", file], { encoding: "utf8", env }),
        /No errors detected/,
      );
      assert.equal(
        execFileSync("unzip", ["-p", file, "README.md"], {
          encoding: "utf8",
          env,
        }),
        README,
      );
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    await page.getByText("Архив сохранён").waitFor();
    assert.deepEqual(page.errors, []);
  });
});

describe("on-page editing", () => {
  test("a changed heading and a removed picture are saved with the heading still focused", async () => {
    const page = await newPage(browser);
    const seeded = await seed(siteChat());
    const frame = await openSite(page, seeded);
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await page.getByText("Нажмите на текст, чтобы изменить его").waitFor();

    await frame.locator("img").click();
    await page
      .getByRole("toolbar")
      .getByText("Фото", { exact: true })
      .waitFor();
    await page.getByRole("button", { name: "Убрать" }).click();
    assert.equal(await frame.locator("img").isVisible(), false);

    await frame.locator("h1").click();
    await page
      .getByRole("toolbar")
      .getByText("Заголовок", { exact: true })
      .waitFor();
    await page.keyboard.press("End");
    await page.keyboard.type(" и чай");
    // Still editing: the text reaches the builder only through the save's blur message.
    assert.equal(await page.getByText("Изменений: 1").count(), 1);
    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Сохранено").waitFor();

    const [sent] = (await control.log()).filter(
      (r) => r.method === "POST" && r.path === "/api/sites/edit",
    );
    assert.equal(sent.json.note, "Правка вручную: главная, изменений 2");
    assert.equal(sent.json.chatId, seeded.chatId);
    assert.deepEqual(
      sent.json.files.map((f) => f.path),
      ["index.html"],
    );
    const content = sent.json.files[0].content;
    assert.match(content, /^<!DOCTYPE html>\n<html>/);
    assert.match(content, /<h1>Кофейня Зерно и чай<\/h1>/);
    assert.doesNotMatch(content, /data-ve|<img|contenteditable/);
    // The service stored it as a version: the marked question and the file.
    const [question, saved] = (await chatOf(page, seeded)).messages.slice(-2);
    assert.equal(question.content, "✎ " + sent.json.note);
    assert.equal(saved.content, "```html index.html\n" + content + "\n```");
    // The preview shows the saved version, and the edit bar is empty again.
    await frame.locator("h1", { hasText: "и чай" }).waitFor();
    assert.equal(await page.getByText(/Изменений:/).count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test("pasted rich text arrives as plain text; Отменить brings the saved page back in edit mode", async () => {
    const page = await newPage(browser);
    const seeded = await seed(siteChat());
    const frame = await openSite(page, seeded);
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await frame.locator("img").click();
    await page.getByRole("button", { name: "Убрать" }).click();
    await frame.locator("h1").click();
    await page.keyboard.press("End");
    const child = page.frames().find((f) => f !== page.mainFrame());
    await child.evaluate(() => {
      const data = new DataTransfer();
      data.setData(
        "text/html",
        '<b onclick="x()">жирный</b><a href="javascript:alert(1)">ссылка</a>',
      );
      data.setData("text/plain", " вставка");
      document.activeElement.dispatchEvent(
        new ClipboardEvent("paste", {
          clipboardData: data,
          bubbles: true,
          cancelable: true,
        }),
      );
    });
    assert.equal(
      await frame.locator("h1").innerHTML(),
      "Кофейня Зерно вставка",
    );
    await frame.locator("p").first().click(); // leaves the heading: its text is recorded
    await page.getByText("Изменений: 2").waitFor();

    await page.getByRole("button", { name: "Отменить" }).click();
    await frame.locator("h1", { hasText: /^Кофейня Зерно$/ }).waitFor();
    assert.equal(await frame.locator("img").isVisible(), true);
    assert.equal(await page.getByText(/Изменений:/).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Готово" }).count(), 1);
    await frame.locator("h1[data-ve]").waitFor();
    const edits = (await control.log()).filter(
      (r) => r.path === "/api/sites/edit",
    );
    assert.deepEqual(edits, []);
  });

  test("a text message with a handler, a hidden javascript: link and formaction is saved clean", async () => {
    const page = await newPage(browser);
    const seeded = await seed(siteChat());
    const frame = await openSite(page, seeded);
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await frame.locator("h1[data-ve]").waitFor();
    const child = page.frames().find((f) => f !== page.mainFrame());
    await child.evaluate(() => {
      const i = Number(document.querySelector("h1").getAttribute("data-ve"));
      parent.postMessage(
        {
          ve: "text",
          i,
          html:
            'Зерно<img src=x onerror="parent.document.title=1"><a href="java&#9;script:alert(1)">ссылка</a>' +
            '<button formaction="javascript:alert(2)">кнопка</button><b onclick="x()">!</b>',
        },
        "*",
      );
    });
    await page.getByText("Изменений: 1").waitFor();
    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Сохранено").waitFor();
    const saved = (await chatOf(page, seeded)).messages.at(-1).content;
    assert.match(saved, /<h1>Зерно<a>ссылка<\/a>кнопка<b>!<\/b><\/h1>/);
    assert.doesNotMatch(
      saved,
      /onerror|onclick|javascript|formaction|<img src="x"/,
    );
  });
});

describe("drawn pictures", () => {
  test("Заменить фото uploads the picked file and saves it under a site path", async () => {
    const page = await newPage(browser);
    const seeded = await seed(siteChat());
    const frame = await openSite(page, seeded);
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await frame.locator("img").click();
    const [chooser] = await Promise.all([
      page.waitForEvent("filechooser"),
      page.getByRole("button", { name: "Заменить фото" }).click(),
    ]);
    const png = Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
      "base64",
    );
    await chooser.setFiles({
      name: "Зал.PNG",
      mimeType: "image/png",
      buffer: png,
    });
    await frame.locator('img[src*="/api/media/"]').waitFor();
    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Сохранено").waitFor();
    const [sent] = (await control.log()).filter(
      (r) => r.method === "POST" && r.path === "/api/sites/edit",
    );
    const [pic] = sent.json.attachments;
    assert.match(pic.name, /^img\/foto-[0-9a-z]+\.png$/);
    assert.match(pic.url, /^\/api\/media\//);
    assert.match(
      sent.json.files[0].content,
      new RegExp(`<img src="${pic.name}" alt="Зал"`),
    );
  });

  test("a refusal toasts the service's text; a drawn picture is saved with its prompt and ratio", async () => {
    const page = await newPage(browser);
    const seeded = await seed(siteChat());
    const frame = await openSite(page, seeded);
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await frame.locator("img").click();

    await control.script({
      method: "GET",
      path: "/api/sites/image",
      status: 422,
      body: { error: "Лимит картинок на сегодня исчерпан" },
    });
    await page.getByRole("button", { name: "Сгенерировать" }).click();
    await page.getByText("Лимит картинок на сегодня исчерпан").waitFor();

    await page.getByRole("button", { name: "Сгенерировать" }).click();
    // The picture is 320 x 200 on the page and has no ratio of its own: 16:9 is the closest.
    const ask = page.getByRole("dialog", {
      name: "Что нарисовать? Формат 16:9",
    });
    await ask.getByRole("textbox").fill("уютный зал кофейни утром");
    await ask.getByRole("button", { name: "Нарисовать" }).click();
    await page.getByText(/Картинка готова/).waitFor();
    await frame.locator('img[src*="/api/media/"]').waitFor();
    await page.getByRole("button", { name: "Перегенерировать" }).waitFor();

    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Сохранено").waitFor();
    const [sent] = (await control.log()).filter(
      (r) => r.method === "POST" && r.path === "/api/sites/edit",
    );
    const [drawn] = (await control.log()).filter(
      (r) => r.method === "POST" && r.path === "/api/sites/image",
    );
    assert.deepEqual(drawn.json, {
      chatId: seeded.chatId,
      prompt: "уютный зал кофейни утром",
      ratio: "16:9",
    });
    assert.equal(sent.json.note, "Правка вручную: главная, изменений 1");
    assert.equal(sent.json.attachments.length, 1);
    assert.equal(sent.json.attachments[0].gen, true);
    const name = sent.json.attachments[0].name;
    assert.match(name, /^img\/ai-f\d+\.svg$/);
    assert.match(
      sent.json.files[0].content,
      new RegExp(
        `<img src="${name}" alt="Зал" width="1200" height="675" data-gen-done="уютный зал кофейни утром" data-ratio="16:9">`,
      ),
    );
  });
});

describe("preview", () => {
  test("links ask for pages or scroll in place, forms show their thanks, javascript: opens nothing", async () => {
    const page = await newPage(browser);
    const popups = [];
    page.context().on("page", (p) => popups.push(p.url()));
    const frame = await openSite(page, await seed(siteChat()));
    const child = () => page.frames().find((f) => f !== page.mainFrame());
    assert.equal(
      await frame.locator("h1").evaluate((h) => getComputedStyle(h).color),
      "rgb(200, 30, 30)",
    );

    await frame.getByText("К контактам").click();
    await child().waitForFunction(() => window.scrollY > 1000);
    assert.equal(await child().evaluate(() => window.__qeltPreview), 1);
    // The position is reported 150 ms after the scrolling stops; another page and back again
    // rebuild the first page's preview at that position.
    await child().evaluate(() => window.scrollTo(0, 1500));
    await page.waitForTimeout(400);
    await page.getByLabel("Страница").selectOption("about.html");
    await frame.locator("h1", { hasText: "О нас" }).waitFor();
    await page.getByLabel("Страница").selectOption("index.html");
    await frame.locator("h1", { hasText: "Кофейня" }).waitFor();
    await child().waitForFunction(() => window.scrollY > 1000);

    await frame.getByRole("button", { name: "Отправить" }).click();
    await frame.getByText("Ждём вас!").waitFor();
    assert.match(await toastText(page), /Это предпросмотр/);

    await child().evaluate(() =>
      parent.postMessage({ qeltOpen: "javascript:alert(1)" }, "*"),
    );
    await child().evaluate(() =>
      parent.postMessage({ qeltOpen: " JavaScript:alert(1)" }, "*"),
    );
    await frame.getByText("О нас").click();
    await frame.locator("h1", { hasText: "О нас" }).waitFor();
    assert.deepEqual(popups, []);
    assert.deepEqual(page.errors, []);
  });

  test("a page that asks to open addresses by itself opens none; a person's click opens its link", async () => {
    const flood =
      "<script>for (let i = 0; i < 20; i++) parent.postMessage({ qeltOpen: 'https://other.localhost/' + i }, '*')</script>";
    const page = await newPage(browser);
    const opened = [];
    const asked = [];
    page.context().on("page", (p) => opened.push(p));
    page.on("dialog", (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    const frame = await openSite(
      page,
      await seed([
        { role: "user", content: "сайт" },
        answer(
          fenced(
            "index.html",
            `<body><h1>Карта</h1><a href="https://other.localhost/map">Как добраться</a>${flood}</body>`,
          ),
        ),
      ]),
    );
    await frame.locator("h1").waitFor();
    await page.waitForTimeout(500);
    assert.equal(opened.length, 0);
    assert.deepEqual(asked, [
      "Сайт просит открыть other.localhost. Открыть в браузере?",
    ]);
    // The asking counts against the pace of one address every few seconds.
    await page.waitForTimeout(3000);
    await Promise.all([
      page.context().waitForEvent("page"),
      frame.getByText("Как добраться").click(),
    ]);
    assert.equal(opened.length, 1);
    assert.equal(asked.length, 1);
    assert.deepEqual(page.errors, []);
  });

  test("in the browser build the preview window's script reaches neither the app nor its storage", async () => {
    const probe =
      "<script>var r=[];try{r.push(String(parent.opener.document.title))}catch(e){r.push('blocked')}" +
      "try{r.push(String(parent.document.body))}catch(e){r.push('blocked')}" +
      "try{localStorage.setItem('stolen','1');r.push('storage')}catch(e){r.push('no-storage')}" +
      "document.body.dataset.probe=r.join(',')</script>";
    const page = await newPage(browser);
    await openSite(
      page,
      await seed([
        { role: "user", content: "сайт" },
        answer(fenced("index.html", `<body><h1>Окно</h1>${probe}</body>`)),
      ]),
    );
    const [popup] = await Promise.all([
      page.context().waitForEvent("page"),
      page.getByRole("button", { name: "Открыть в отдельном окне" }).click(),
    ]);
    await popup.waitForFunction(() =>
      document.querySelector("iframe")?.srcdoc.includes("Окно"),
    );
    const frame = popup.frames().find((f) => f !== popup.mainFrame());
    await frame.waitForFunction(() => document.body?.dataset.probe);
    assert.equal(
      await frame.evaluate(() => document.body.dataset.probe),
      "blocked,blocked,no-storage",
    );
    assert.equal(await popup.title(), "Кофейня - предпросмотр");
    assert.equal(
      await page.evaluate(() => localStorage.getItem("stolen")),
      null,
    );
  });
});

describe("desktop mode", () => {
  test("the separate window shows the saved draft, and falls back to the browser when it cannot open", async () => {
    const page = await newPage(browser, { desktop: true });
    const seeded = await seed(siteChat());
    await openSite(page, seeded);
    const open = page.getByRole("button", { name: "Открыть в отдельном окне" });
    await open.click();
    await page
      .getByText(/^В окне - сохранённая версия\. После правок/)
      .waitFor();
    const [call] = await page.evaluate(() =>
      window.__fakeHost.callsOf("open_site_preview"),
    );
    assert.equal(call.id, seeded.chatId);
    assert.equal(call.title, "Кофейня");
    assert.match(
      call.url,
      /^https:\/\/localhost:\d+\/api\/sites\/draft\/[\w-]+\/index\.html$/,
    );
    const [sent] = (await control.log()).filter(
      (r) => r.path === "/api/sites/preview",
    );
    assert.deepEqual(sent.json, { chatId: seeded.chatId, page: "" });

    await page.evaluate(() => {
      window.__fakeHost.handlers.open_site_preview = () => {
        throw new Error("no window");
      };
    });
    await open.click();
    await page
      .getByText("Не получилось открыть окно - открыли черновик в браузере")
      .waitFor();
    const opened = await page.evaluate(() =>
      window.__fakeHost.calls
        .filter((c) => c.name.includes("opener"))
        .map((c) => c.args.url),
    );
    assert.equal(opened.length, 1);
    assert.match(opened[0], /\/api\/sites\/draft\//);
  });
});

describe("history", () => {
  test("restoring a version equal to the current one only toasts; an older one is sent back", async () => {
    const page = await newPage(browser);
    const seeded = await seed([
      { role: "user", content: "Сайт" },
      answer(fenced("index.html", "<h1>Один</h1>")),
      { role: "user", content: "Поменяй заголовок" },
      answer(fenced("index.html", "<h1>Два</h1>")),
      { role: "user", content: "✎ Возврат к версии от 1 мар., 10:00" },
      answer(fenced("index.html", "<h1>Один</h1>")),
    ]);
    await openSite(page, seeded);
    await page.getByRole("button", { name: "История" }).click();
    const rows = page.locator(".sp-version");
    assert.equal(await rows.count(), 3);
    assert.match(await rows.nth(0).textContent(), /^Сейчас/);
    assert.match(await rows.nth(0).textContent(), /Вручную: Возврат к версии/);
    await control.request("DELETE", "/__standin/log");

    await rows.nth(2).getByRole("button", { name: "Вернуть" }).click();
    await page.getByText("Эта версия совпадает с текущей").waitFor();
    const edits = (await control.log()).filter(
      (r) => r.path === "/api/sites/edit",
    );
    assert.deepEqual(edits, []);

    // Looking at a version leaves edit mode and the files view; К текущей comes back.
    await page.getByRole("button", { name: "Править", exact: true }).click();
    await page.getByText("Нажмите на текст, чтобы изменить его").waitFor();
    await rows.nth(1).getByRole("button", { name: "Посмотреть" }).click();
    await page.getByText(/^Версия от /).waitFor();
    const frame = page.frameLocator('iframe[title="Предпросмотр сайта"]');
    await frame.locator("h1", { hasText: "Два" }).waitFor();
    assert.equal(await frame.locator("[data-ve]").count(), 0);
    assert.equal(
      await page.getByText("Нажмите на текст, чтобы изменить его").count(),
      0,
    );
    assert.equal(
      await page
        .getByRole("button", { name: "Править", exact: true })
        .isDisabled(),
      true,
    );
    await page.getByRole("button", { name: "К текущей" }).click();
    await frame.locator("h1", { hasText: "Один" }).waitFor();
    assert.equal(await page.getByText(/^Версия от /).count(), 0);

    await page.getByRole("button", { name: "Код" }).click();
    await rows.nth(1).getByRole("button", { name: "Посмотреть" }).click();
    await page.getByText(/^Версия от /).waitFor();
    assert.equal(await page.getByRole("tab").count(), 0);
    page.once("dialog", (d) => d.accept());
    await page.getByRole("button", { name: "Вернуть эту версию" }).click();
    await page.getByText("Версия возвращена").waitFor();
    const chat = await chatOf(page, seeded);
    assert.match(chat.messages.at(-2).content, /^✎ Возврат к версии от /);
    assert.equal(
      chat.messages.at(-1).content,
      "```html index.html\n<h1>Два</h1>\n```",
    );
  });
});
