// The site icon and the search settings at the top of the publishing panel, in the browser build
// against the stand-in: letter icons built from the current one, an uploaded picture, reset, the
// tab preview fetched again after every change with its old picture released, and the search
// fields with their limits, the analytics number, the link picture and the saved patch. Bodies are
// checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import {
  control,
  launchBrowser,
  newPage,
  origin,
  requests,
  until,
} from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const SITE =
  "Готово.\n\n```html index.html\n<!DOCTYPE html><html><body><h1>Кофейня</h1></body></html>\n```";

/** The browser build signed in over one seeded site chat, its publishing panel open. */
async function publishPanel({
  width = 1280,
  height = 860,
  published = false,
  site = {},
} = {}) {
  const seeded = await control.request("POST", "/__standin/seed", {
    email: "icon@example.org",
    chats: [
      {
        title: "Кофейня",
        messages: [
          { role: "user", content: "Кофейня" },
          { role: "assistant", content: SITE },
        ],
      },
    ],
  });
  const chatId = seeded.chats[0].id;
  if (published)
    await control.request("POST", "/__standin/sites", {
      chatId,
      name: "kofe",
      ...site,
    });
  const page = await newPage(browser);
  await page.setViewportSize({ width, height });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: seeded.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page
    .getByRole("complementary", { name: "История чатов" })
    .getByText("Кофейня")
    .click();
  await page
    .locator(".sb-root")
    .getByRole("textbox", { name: "Сообщение" })
    .waitFor();
  await page
    .locator(".sb-tools")
    .getByRole("button", { name: "Публикация" })
    .click();
  const panel = page.getByRole("complementary", { name: "Публикация" });
  return { page, panel, chatId };
}

const toast = (page, text) =>
  page.getByRole("status").getByText(text, { exact: true }).waitFor();

/** The address of the tab preview's picture in the preview bar, once it has one. */
async function tabPicture(page) {
  const img = page.locator(".sb-bar .st-tab-icon");
  // A narrow stage hides the bar's tab; it is there all the same.
  await img.and(page.locator("img")).waitFor({ state: "attached" });
  return img.getAttribute("src");
}

/** Nothing in the side panel sticks out sideways. */
async function fitsThePanel(page) {
  const { scroll, width } = await page
    .locator(".sb-aside-body")
    .evaluate((el) => ({ scroll: el.scrollWidth, width: el.clientWidth }));
  assert.ok(
    scroll <= width,
    `the panel's content is ${scroll} px wide in ${width} px`,
  );
}

describe("site icon", () => {
  test("letter icons from the current one, the tab preview fetched again and its old picture released", async () => {
    const { page, panel, chatId } = await publishPanel({
      width: 921,
      height: 691,
    });
    const icon = panel.getByRole("region", { name: "Иконка сайта" });
    await icon.getByText("имя.site.localhost", { exact: true }).waitFor();
    await icon.getByText(/пока стоит первая буква названия/).waitFor();
    const first = await tabPicture(page);
    assert.match(first, /^blob:/);
    await fitsThePanel(page);

    await icon.getByRole("button", { name: "Из буквы" }).click();
    const letters = icon.getByRole("textbox", { name: "Буква или две" });
    assert.equal(await letters.inputValue(), "К");
    await icon.getByRole("button", { name: "Фон #F5F0E8" }).click();
    await toast(page, "Иконка обновлена");
    let posts = await requests("POST", `/api/sites/icon?chatId=${chatId}`);
    assert.deepEqual(posts.at(-1).json, {
      text: "К",
      bg: "#F5F0E8",
      fg: "#121212",
      shape: "round",
    });

    // The preview bar's tab reloads its picture and lets the old one go.
    await until(
      "the tab's new picture",
      async () => (await tabPicture(page)) !== first,
    );
    await until(
      "the icon asked for again",
      async () =>
        (await requests("GET", `/api/sites/icon?chatId=${chatId}&v=1`))
          .length >= 2,
    );
    const released = await page.evaluate(
      (url) =>
        fetch(url).then(
          () => false,
          () => true,
        ),
      first,
    );
    assert.equal(
      released,
      true,
      "the replaced picture's object URL is released",
    );

    // The next change starts from the stored letter icon.
    await icon.getByRole("button", { name: "Круг", exact: true }).click();
    await toast(page, "Иконка обновлена");
    await letters.fill("Зёрна");
    assert.equal(await letters.inputValue(), "Зё");
    await letters.press("Enter");
    await until(
      "two letters",
      async () =>
        (await requests("POST", `/api/sites/icon?chatId=${chatId}`)).length ===
        3,
    );
    posts = await requests("POST", `/api/sites/icon?chatId=${chatId}`);
    assert.deepEqual(
      posts.slice(1).map((r) => r.json),
      [
        { text: "К", bg: "#F5F0E8", fg: "#121212", shape: "circle" },
        { text: "Зё", bg: "#F5F0E8", fg: "#121212", shape: "circle" },
      ],
    );
    await icon.getByText(/Все размеры сделаем сами\. Лучше всего/).waitFor();

    await icon.getByRole("button", { name: "Сбросить" }).click();
    await toast(page, "Вернули иконку по умолчанию");
    assert.equal(
      (await requests("DELETE", `/api/sites/icon?chatId=${chatId}`)).length,
      1,
    );
    await icon
      .getByRole("button", { name: "Сбросить" })
      .waitFor({ state: "detached" });
    await fitsThePanel(page);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("an uploaded picture on a published site, and a refused change toasts the service's text", async () => {
    const { page, panel, chatId } = await publishPanel({
      published: true,
      width: 1920,
      height: 1080,
    });
    const icon = panel.getByRole("region", { name: "Иконка сайта" });
    await icon.getByText("kofe.site.localhost", { exact: true }).waitFor();
    const svg =
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#e4572e"/></svg>';
    page.once("filechooser", (chooser) =>
      chooser.setFiles({
        name: "logo.svg",
        mimeType: "image/svg+xml",
        buffer: Buffer.from(svg),
      }),
    );
    await icon.getByRole("button", { name: "Загрузить картинку" }).click();
    await toast(
      page,
      "Иконка загружена. Нажмите «Обновить сайт», чтобы иконка появилась в интернете",
    );
    const [upload] = await requests("POST", `/api/sites/icon?chatId=${chatId}`);
    assert.deepEqual(upload.files, [
      { field: "file", filename: "logo.svg", size: svg.length },
    ]);
    await icon.getByRole("button", { name: "Сбросить" }).waitFor();
    // The uploaded SVG shows in the mock-ups: it reached the page as a picture, not as text.
    await until("the drawn picture", () =>
      page
        .locator(".si-home-icon")
        .evaluate(
          (img) =>
            img.tagName === "IMG" && img.complete && img.naturalWidth > 0,
        ),
    );

    await control.script({
      method: "POST",
      path: "/api/sites/icon",
      status: 422,
      body: { error: "Картинка слишком маленькая" },
    });
    await icon.getByRole("button", { name: "Из буквы" }).click();
    await icon.getByRole("button", { name: "Квадрат" }).click();
    await toast(page, "Картинка слишком маленькая");
    await icon
      .getByRole("button", { name: "Квадрат" })
      .and(page.locator(":enabled"))
      .waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("search and analytics", () => {
  test("stored values fill the fields; limits, digits only, the picture only while unfolded, the saved patch", async () => {
    const { page, panel, chatId } = await publishPanel({
      width: 921,
      height: 691,
    });
    await page.evaluate(async (chatId) => {
      const { token } = await (await fetch("/api/auth/token")).json();
      await fetch("/api/sites/settings", {
        method: "POST",
        headers: {
          Authorization: "Bearer " + token,
          "Content-Type": "application/json",
        },
        body: JSON.stringify({
          chatId,
          patch: {
            seo: { title: "Кофейня у парка", description: "", noindex: false },
            metrika: "4321",
          },
        }),
      });
    }, chatId);
    // Reopening the panel reads the settings again.
    await page
      .locator(".sb-tools")
      .getByRole("button", { name: "Публикация" })
      .click();
    await page
      .locator(".sb-tools")
      .getByRole("button", { name: "Публикация" })
      .click();
    const seo = panel.getByRole("region", { name: "Поиск и аналитика" });
    await seo.getByText(/Карта сайта и robots\.txt делаются сами/).waitFor();
    assert.equal(
      (await requests("GET", /^\/api\/sites\/og\?/)).length,
      0,
      "no link picture while folded",
    );

    await seo.getByRole("button", { name: "Настроить" }).click();
    const title = seo.getByRole("textbox", { name: /Заголовок в поиске/ });
    await until(
      "the stored title",
      async () => (await title.inputValue()) === "Кофейня у парка",
    );
    assert.equal(await title.getAttribute("placeholder"), "Кофейня");
    await seo
      .getByRole("img", { name: "Картинка превью ссылки" })
      .and(page.locator("img"))
      .waitFor();
    assert.deepEqual(
      (await requests("GET", /^\/api\/sites\/og\?/)).map((r) => r.path),
      [`/api/sites/og?chatId=${chatId}&v=0`],
    );

    await title.fill("");
    await title.pressSequentially("Т".repeat(75));
    assert.equal((await title.inputValue()).length, 70);
    await seo.getByText("70/70", { exact: true }).waitFor();
    const description = seo.getByRole("textbox", { name: /Описание/ });
    await description.fill("о".repeat(230));
    assert.equal((await description.inputValue()).length, 200);
    await seo.getByText("200/200", { exact: true }).waitFor();
    const counter = seo.getByRole("textbox", {
      name: "Яндекс Метрика - номер счётчика",
    });
    await counter.fill("");
    await counter.pressSequentially("98a76-5x");
    assert.equal(await counter.inputValue(), "98765");
    await seo
      .getByRole("checkbox", { name: "Скрыть сайт от поисковиков" })
      .check();
    await fitsThePanel(page);

    await control.script({
      method: "POST",
      path: "/api/sites/settings",
      status: 500,
      body: { error: "Сервис занят" },
    });
    await seo.getByRole("button", { name: "Сохранить" }).click();
    await page
      .getByRole("status")
      .getByText(/Сервис занят/)
      .waitFor();
    assert.equal(
      (await title.inputValue()).length,
      70,
      "a failure keeps the fields",
    );

    await seo.getByRole("button", { name: "Сохранить" }).click();
    await toast(page, "Сохранено. В интернет попадёт после «Обновить сайт»");
    const saved = (await requests("POST", "/api/sites/settings")).at(-1);
    assert.deepEqual(saved.json, {
      chatId,
      patch: {
        seo: {
          title: "Т".repeat(70),
          description: "о".repeat(200),
          noindex: true,
        },
        metrika: "98765",
      },
    });
    await until(
      "the picture asked for again",
      async () =>
        (await requests("GET", `/api/sites/og?chatId=${chatId}&v=1`)).length ===
        1,
    );
    await seo.getByRole("button", { name: "Свернуть" }).click();
    await seo.getByRole("textbox").first().waitFor({ state: "detached" });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe("builder header", () => {
  test("a published site with edits since and a waiting domain fits a 921 px window with its panel open", async () => {
    const { page, panel } = await publishPanel({
      width: 921,
      height: 691,
      published: true,
      site: {
        publishedAt: 1,
        hosts: [
          { kind: "free", status: "cert" },
          { kind: "own", host: "kofe-shop.ru", status: "dns" },
        ],
      },
    });
    await panel.getByText("kofe-shop.ru", { exact: true }).waitFor();
    await page.locator(".sb-head .sb-stale").waitFor();
    const fit = await page.evaluate(() => {
      const right = (sel) =>
        document.querySelector(sel).getBoundingClientRect().right;
      return {
        scroll: document.documentElement.scrollWidth,
        shifted:
          document.querySelector(".sb-root").scrollLeft +
          document.querySelector(".main-area, .sb-root").scrollLeft,
        main: right(".sb-main"),
        aside: right(".sb-aside"),
        width: innerWidth,
      };
    });
    assert.ok(
      fit.scroll <= fit.width,
      `the page is ${fit.scroll} px wide in ${fit.width} px`,
    );
    assert.equal(fit.shifted, 0);
    assert.ok(
      fit.main <= fit.width && fit.aside <= fit.width,
      JSON.stringify(fit),
    );
    await page.context().close();
  });
});
