// The sites home and the publishing panel in the browser build against the stand-in: the counted
// list with its states, the starters, the free-name check where only the latest reply counts,
// publishing and the host going live, and deleting a site with a bought domain.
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
  "Готово.\n\n```html index.html\n<!DOCTYPE html><html><body><h1>Кафе</h1></body></html>\n```";
const siteChat = (title) => ({
  title,
  messages: [
    { role: "user", content: title },
    { role: "assistant", content: SITE },
  ],
});

async function signedIn(chats, { width = 1280, height = 860 } = {}) {
  const seeded = await control.request("POST", "/__standin/seed", {
    email: "home@example.org",
    chats,
  });
  const page = await newPage(browser);
  await page.setViewportSize({ width, height });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: seeded.cookie, url: origin }]);
  await page.goto(origin + "/");
  return { page, chats: seeded.chats };
}

const openHome = (page) =>
  page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Сайты" })
    .click();

/** Keeps what the page opens in the system browser (window.open in the browser build) in window.__opened. */
async function captureOpens(page) {
  await page.addInitScript(() => {
    window.__opened = [];
    window.open = (url) => {
      window.__opened.push(String(url));
      return null;
    };
  });
  await page.reload();
}

async function openPublishPanel(page, title) {
  await page
    .getByRole("complementary", { name: "История чатов" })
    .getByText(title)
    .click();
  await page
    .locator(".sb-root")
    .getByRole("textbox", { name: "Сообщение" })
    .waitFor();
  await page
    .locator(".sb-tools")
    .getByRole("button", { name: "Публикация" })
    .click();
  return page.getByRole("complementary", { name: "Публикация" });
}

describe("sites home", () => {
  test("the count, the states joined by chat id, a starter's bracket, and Ctrl+Enter only with text", async () => {
    const { page, chats } = await signedIn(
      [siteChat("Кафе"), siteChat("Йога"), siteChat("Барбершоп")],
      {
        width: 921,
        height: 691,
      },
    );
    await control.request("POST", "/__standin/sites", {
      chatId: chats[1].id,
      name: "yoga",
      hosts: [{ kind: "free", status: "cert" }],
    });
    await openHome(page);
    await page.getByText("3 сайта", { exact: true }).waitFor();
    const list = page.getByRole("region", { name: "Ваши сайты" });
    const yoga = list.getByRole("listitem", { name: "Йога" });
    await yoga.getByText("Выпускаем сертификат").waitFor();
    await yoga.getByText(/^yoga\.site\.localhost · изменён /).waitFor();
    const cafe = list.getByRole("listitem", { name: "Кафе" });
    await cafe.getByText("Черновик").waitFor();
    await cafe.getByText(/^адреса пока нет/).waitFor();

    const field = page.getByRole("textbox", { name: "Описание сайта" });
    const make = page.getByRole("button", { name: "Сделать сайт" });
    assert.equal(await make.isDisabled(), true);
    await field.press("Control+Enter");
    assert.equal(
      await page.locator(".sh-root").count(),
      1,
      "an empty field starts nothing",
    );

    await page.getByRole("button", { name: /^Кафе и меню/ }).click();
    await page
      .getByText(
        "Замените [скобки] своими данными - или отправьте как есть, поправите потом",
      )
      .waitFor();
    await until(
      "the selected bracket",
      async () =>
        (await field.evaluate((el) =>
          el.value.slice(el.selectionStart, el.selectionEnd),
        )) === "[название]",
    );
    const prompt = await field.inputValue();
    await field.press("Control+Enter");
    await page.locator(".sb-root").waitFor();
    await until(
      "the first turn",
      async () => (await requests("POST", "/api/chat")).length === 1,
    );
    assert.equal((await requests("POST", "/api/chat"))[0].json.content, prompt);
    await page.context().close();
  });

  test("without sites: the empty list and the free domain in the side list", async () => {
    const { page } = await signedIn([], { width: 1920, height: 1080 });
    await openHome(page);
    await page.getByText("Пока ни одного сайта").waitFor();
    await page.getByText("сайт для бизнеса - словами, за минуту").waitFor();
    await page
      .getByText(/^Бесплатный адрес на site\.localhost с HTTPS/)
      .waitFor();
    await page.getByText("Место для файлов").waitFor();
    await page.context().close();
  });
});

describe("publishing", () => {
  test("a late name reply is ignored; publishing posts the name and the pill follows the host", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    const panel = await openPublishPanel(page, "Кафе");
    const field = panel.getByRole("textbox", {
      name: "Бесплатный адрес с HTTPS",
    });
    await control.script({
      method: "GET",
      path: "/api/sites/name",
      times: 1,
      delayMs: 1200,
      status: 200,
      body: { ok: false, error: "Адрес занят - попробуйте другой" },
    });
    await field.fill("old");
    await until(
      "the first check",
      async () =>
        (await requests("GET", "/api/sites/name?name=old")).length === 1,
    );
    await field.fill("My Site!");
    assert.equal(await field.inputValue(), "mysite");
    await panel.getByText(".site.localhost", { exact: true }).waitFor();
    await panel.getByText("Свободен").waitFor();
    await until(
      "the late reply",
      async () =>
        (await requests("GET", "/api/sites/name?name=old"))[0].status === 200,
    );
    await page.evaluate(
      () =>
        new Promise((r) =>
          requestAnimationFrame(() => requestAnimationFrame(r)),
        ),
    );
    assert.equal(
      await panel.getByText("Адрес занят - попробуйте другой").count(),
      0,
    );
    await panel.getByText("Свободен").waitFor();

    await panel.getByRole("button", { name: "Опубликовать" }).click();
    await page.getByRole("status").getByText("Сайт опубликован").waitFor();
    const posts = await requests("POST", "/api/sites");
    assert.deepEqual(posts[0].json, { chatId: chats[0].id, name: "mysite" });
    const pill = page.locator(".sb-head .sb-pill");
    await pill.getByText("Выпускаем сертификат").waitFor();
    await panel.getByText("Сертификат", { exact: true }).waitFor();
    await control.request("POST", "/__standin/sites/live", {
      chatId: chats[0].id,
    });
    await pill.getByText("Опубликован").waitFor({ timeout: 15_000 });
    await page.context().close();
  });

  test("deleting a site with a registered domain says the domain stays, then frees the address", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    await control.request("POST", "/__standin/sites", {
      chatId: chats[0].id,
      name: "cafe",
      order: { status: "registered", domain: "cafe.ru" },
    });
    const panel = await openPublishPanel(page, "Кафе");
    await panel.getByText("Работает по HTTPS.").waitFor();
    let question = "";
    page.once("dialog", (d) => {
      question = d.message();
      void d.accept();
    });
    await panel.getByRole("button", { name: "Удалить" }).click();
    await page
      .getByRole("status")
      .getByText("Сайт удалён, адрес освободился")
      .waitFor();
    assert.match(
      question,
      /^Удалить сайт cafe из интернета\?.* Купленный домен останется вашим\.$/,
    );
    const posts = await requests("POST", /^\/api\/sites\/s/);
    assert.deepEqual(
      posts.map((r) => r.json),
      [{ action: "delete" }],
    );
    await panel
      .getByRole("textbox", { name: "Бесплатный адрес с HTTPS" })
      .waitFor();
    await page.context().close();
  });

  test("an own domain: three characters keep it disabled, attach shows the records", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    await control.request("POST", "/__standin/sites", {
      chatId: chats[0].id,
      name: "cafe2",
    });
    const panel = await openPublishPanel(page, "Кафе");
    const field = panel.getByRole("textbox", { name: "Свой домен" });
    await field.fill("a.r");
    assert.equal(
      await panel.getByRole("button", { name: "Подключить" }).isDisabled(),
      true,
    );
    await field.fill("cafe.ru");
    await field.press("Enter");
    await panel
      .getByText(
        "У регистратора домена добавьте записи (старые A-записи для @ и www удалите):",
      )
      .waitFor();
    await panel.getByText("Ждём DNS").waitFor();
    assert.deepEqual(
      (await requests("POST", /^\/api\/sites\/s/)).map((r) => r.json),
      [{ action: "attach", domain: "cafe.ru" }],
    );
    await page.context().close();
  });
});

describe("publish dialog", () => {
  test("the code workspace publishes its project from the dialog and the backdrop closes it", async () => {
    const { page, chats } = await signedIn([
      { title: "Магазин", kind: "code", messages: ["Сделай страницу", SITE] },
    ]);
    await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Код" })
      .click();
    await page.getByRole("button", { name: "История" }).click();
    await page
      .getByRole("dialog", { name: "История" })
      .getByRole("button", { name: /Магазин/ })
      .click();
    await page
      .getByRole("button", { name: "Опубликовать", exact: true })
      .click();
    const dialog = page.getByRole("dialog", { name: "Опубликовать сайт" });
    await dialog
      .getByRole("textbox", { name: "Бесплатный адрес с HTTPS" })
      .fill("shop-1");
    await dialog.getByText("Свободен").waitFor();
    await dialog.getByRole("button", { name: "Опубликовать" }).click();
    await page.getByRole("status").getByText("Сайт опубликован").waitFor();
    assert.deepEqual((await requests("POST", "/api/sites"))[0].json, {
      chatId: chats[0].id,
      name: "shop-1",
    });
    await dialog.getByRole("button", { name: "Обновить сайт" }).waitFor();
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: "detached" });
    await page.context().close();
  });
});

describe("leads", () => {
  test("three unread leads are marked read, the call and mail links are clean, a lead is deleted on a yes", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    await captureOpens(page);
    await control.request("POST", "/__standin/sites/leads", {
      chatId: chats[0].id,
      leads: [
        { data: { phone: "+7 900 123-45-67", _hp: "скрыто" } },
        { data: { name: "Борис", email: "a@b.c?cc=x@y.z" }, page: "/contacts" },
        { data: { name: "Вера" } },
        {
          data: { name: "Бот" },
          spam: true,
          spamWhy: ["ссылки в тексте", "слишком быстро"],
        },
      ],
    });
    await page
      .getByRole("complementary", { name: "История чатов" })
      .getByText("Кафе")
      .click();
    const tools = page.locator(".sb-tools");
    await tools.locator(".sb-badge", { hasText: "3" }).waitFor();
    await tools.getByRole("button", { name: /^Заявки/ }).click();
    const panel = page.getByRole("complementary", { name: "Заявки" });
    const phone = panel.getByRole("listitem", { name: "+7 900 123-45-67" });
    await phone.waitFor();
    await tools.locator(".sb-badge").waitFor({ state: "detached" });
    assert.deepEqual(
      (await requests("POST", "/api/sites/leads")).map((r) => r.json),
      [{ chatId: chats[0].id, action: "read" }],
    );
    assert.equal(await panel.getByText("скрыто").count(), 0);
    await phone.getByRole("button", { name: "Позвонить" }).click();
    await panel
      .getByRole("listitem", { name: "Борис" })
      .getByRole("button", { name: "Написать" })
      .click();
    await panel.getByText("Страница /contacts").waitFor();
    assert.deepEqual(await page.evaluate(() => window.__opened), [
      "tel:+79001234567",
      "mailto:a@b.c%3Fcc%3Dx@y.z",
    ]);

    await panel.getByText("Похоже на спам · 1 - без уведомлений").click();
    await panel.getByText("ссылки в тексте, слишком быстро").waitFor();
    let asked = 0;
    page.on("dialog", (d) => {
      asked += 1;
      assert.equal(d.message(), "Удалить заявку?");
      void d.accept();
    });
    await panel
      .getByRole("listitem", { name: "Бот" })
      .getByRole("button", { name: "Удалить" })
      .click();
    await panel
      .getByRole("listitem", { name: "Бот" })
      .waitFor({ state: "detached" });
    assert.equal(asked, 0, "spam goes without a question");
    await panel
      .getByRole("listitem", { name: "Вера" })
      .getByRole("button", { name: "Удалить заявку" })
      .click();
    await panel
      .getByRole("listitem", { name: "Вера" })
      .waitFor({ state: "detached" });
    assert.equal(asked, 1);
    await page.context().close();
  });

  test("an address in another case saves nothing; a new one asks for the 6-digit code", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    await page
      .getByRole("complementary", { name: "История чатов" })
      .getByText("Кафе")
      .click();
    await page
      .locator(".sb-tools")
      .getByRole("button", { name: /^Заявки/ })
      .click();
    const panel = page.getByRole("complementary", { name: "Заявки" });
    const mail = panel.getByRole("textbox", { name: "На почту" });
    await mail.fill("Owner@Cafe.ru");
    await mail.blur();
    await panel.getByText("Подтвердите почту").waitFor();
    await mail.fill("OWNER@cafe.ru ");
    await mail.blur();
    await panel.getByRole("button", { name: "Прислать код" }).click();
    await page
      .getByRole("status")
      .getByText("Почта не настроена - код в логе сервера")
      .waitFor();
    const saves = (await requests("POST", "/api/sites/settings")).map(
      (r) => r.json,
    );
    assert.deepEqual(saves, [
      {
        chatId: chats[0].id,
        patch: { leads: { tg: true, email: "owner@cafe.ru" } },
      },
      { chatId: chats[0].id, action: "mailCode" },
    ]);
    const code = panel.getByRole("textbox", { name: "Код из письма" });
    await code.fill("12a3456789");
    assert.equal(await code.inputValue(), "123456");
    await page.context().close();
  });
});

describe("domain purchase", () => {
  test("offers with prices, both registrants kept, pay only after consent, the order with one kind", async () => {
    const { page, chats } = await signedIn([siteChat("Кафе")]);
    await captureOpens(page);
    await control.request("POST", "/__standin/sites", {
      chatId: chats[0].id,
      name: "kofe",
    });
    const panel = await openPublishPanel(page, "Кафе");
    await panel
      .getByRole("textbox", { name: "Поиск домена" })
      .fill("kofe-taken");
    await panel.getByRole("button", { name: "Найти" }).click();
    const offers = panel.getByRole("group", { name: "Домены" });
    const taken = offers.getByRole("button", { name: /^kofe-taken\.ru/ });
    assert.equal(await taken.isDisabled(), true);
    await taken.getByText("Домен уже занят").waitFor();
    const free = offers.getByRole("button", { name: /^kofe-taken-online\.ru/ });
    await free.getByText("1\u00a0290 ₽ за год").waitFor();
    await free.click();
    await panel
      .getByText("Администратор домена kofe-taken-online.ru")
      .waitFor();
    await panel
      .getByRole("textbox", { name: "ФИО полностью" })
      .fill("Иванов Иван Иванович");
    await panel.getByRole("textbox", { name: /^Паспорт/ }).fill("4500 123456");
    await panel.getByRole("radio", { name: "Организация или ИП" }).click();
    await panel
      .getByRole("textbox", { name: "Полное название" })
      .fill("ООО «Зерно»");
    await panel.getByRole("radio", { name: "Физическое лицо" }).click();
    assert.equal(
      await panel.getByRole("textbox", { name: "ФИО полностью" }).inputValue(),
      "Иванов Иван Иванович",
    );
    const pay = panel.getByRole("button", {
      name: "Оплатить 1\u00a0290 ₽ и зарегистрировать",
    });
    assert.equal(await pay.isDisabled(), true);
    for (const [label, value] of [
      ["Дата рождения", "01.01.1990"],
      ["Почтовый адрес", "101000, г. Москва"],
      ["Телефон", "+7 900 123-45-67"],
      [/^Почта/, "ivan@example.ru"],
    ])
      await panel.getByRole("textbox", { name: label }).fill(value);
    await panel
      .getByRole("checkbox", { name: /^Согласен на передачу/ })
      .check();
    await pay.click();
    await page
      .getByRole("status")
      .getByText(
        "Оплата открылась в браузере. После оплаты домен зарегистрируется сам",
      )
      .waitFor();
    const [order] = (await requests("POST", "/api/sites/domains")).map(
      (r) => r.json,
    );
    assert.deepEqual(order.registrant, {
      kind: "person",
      name: "Иванов Иван Иванович",
      birth: "01.01.1990",
      passport: "4500 123456",
      address: "101000, г. Москва",
      phone: "+7 900 123-45-67",
      email: "ivan@example.ru",
    });
    assert.equal(order.consent, true);
    assert.match(
      (await page.evaluate(() => window.__opened))[0],
      /^https:\/\/pay\.localhost\/order\//,
    );
    const stored = await page.evaluate(
      () =>
        JSON.stringify({ ...localStorage }) +
        JSON.stringify({ ...sessionStorage }),
    );
    assert.ok(
      !stored.includes("4500 123456"),
      "the passport stays out of page storage",
    );
    await page.context().close();
  });
});
