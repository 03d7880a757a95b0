// The documents screen in Chromium against the stand-in: sums and words while typing, the saved
// requisites with their checks, composing with what the service refuses, the result card with its
// files and corrections, and the history. Bodies are checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const NB = "\u00a0";
const rub = (text) => text.replace(/ /g, NB);

/**
 * The browser build signed in by the session cookie, at the given size, with the documents screen
 * opened as a user opens it: the rail's group "Ещё", then its tab "Документы".
 */
async function openDocs({ width = 1280, height = 900 } = {}) {
  const user = await control.request("POST", "/__standin/seed", {
    email: "docs@example.org",
    name: "Анна",
  });
  const page = await newPage(browser);
  await page.setViewportSize({ width, height });
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Ещё" })
    .click();
  await page.getByRole("tab", { name: "Документы" }).click();
  await page.getByRole("heading", { name: "Что составить" }).waitFor();
  return page;
}

/** The service client of the signed-in page, for a request the test needs beside the screen. */
const pageApi = (page, path) =>
  page.evaluate(async (path) => {
    const { token } = await (await fetch("/api/auth/token")).json();
    const r = await fetch(path, {
      headers: { Authorization: "Bearer " + token },
    });
    return r.json();
  }, path);

const posts = async (path) =>
  (await control.log()).filter((r) => r.method === "POST" && r.path === path);

async function pickTemplate(page, label) {
  await page
    .getByRole("radiogroup", { name: "Вид документа" })
    .getByRole("radio", { name: label })
    .click();
}

/** Fills the item table's rows with [name, price] pairs, adding rows as needed. */
async function fillItems(page, rows) {
  for (let i = 0; i < rows.length; i++) {
    if (i > 0)
      await page.getByRole("button", { name: "Добавить строку" }).click();
    await page.getByLabel("Наименование").nth(i).fill(rows[i][0]);
    await page.getByLabel("Цена", { exact: true }).nth(i).fill(rows[i][1]);
  }
}

const toast = (page) => page.getByRole("status");

describe("money", () => {
  test("3 × 333,33 with 22% on top, 0,1 + 0,2, and 1,005 in row and total", async () => {
    const page = await openDocs();
    await fillItems(page, [
      ["Настройка", "333,33"],
      ["Ведение", "333,33"],
      ["Отчёт", "333,33"],
    ]);
    await page.getByRole("radio", { name: "НДС сверху" }).click();
    const totals = page.getByLabel("Итого");
    await totals.getByText(rub("НДС 22%: 220,00 ₽")).waitFor();
    await totals.getByText(rub("Итого: 1 219,99 ₽")).waitFor();
    await totals
      .getByText("Одна тысяча двести девятнадцать рублей 99 копеек")
      .waitFor();

    await page.getByRole("radio", { name: "Без НДС" }).click();
    await page.getByLabel("Цена", { exact: true }).nth(0).fill("0,1");
    await page.getByLabel("Цена", { exact: true }).nth(1).fill("0,2");
    await page.getByRole("button", { name: "Убрать строку" }).nth(2).click();
    await totals.getByText(rub("Итого: 0,30 ₽")).waitFor();

    await page.getByRole("button", { name: "Убрать строку" }).nth(1).click();
    await page.getByLabel("Цена", { exact: true }).nth(0).fill("1,005");
    await page.locator(".it-sum").getByText(rub("1,01 ₽")).waitFor();
    await totals.getByText(rub("Итого: 1,01 ₽")).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("sixteen digits of rent read «Слишком большое число» and the form stays usable", async () => {
    const page = await openDocs();
    await pickTemplate(page, "Договор аренды");
    await page.getByLabel("Арендная плата в месяц").fill("1000000000000000");
    await page.getByText("Слишком большое число", { exact: false }).waitFor();
    await page.getByLabel("Обеспечительный платёж").fill("45 000,50");
    await page
      .getByText(rub("45 000,50 ₽") + " - сорок пять тысяч рублей 50 копеек")
      .waitFor();
    assert.deepEqual(page.errors, []);
  });
});

describe("my requisites", () => {
  test("an ООО without ИНН is refused on the page, a Физлицо without ИНН is saved", async () => {
    const page = await openDocs();
    await page.getByRole("tab", { name: "Мои реквизиты" }).click();
    await page.getByRole("button", { name: "Добавить реквизиты" }).click();
    await page.getByLabel("Название").fill("Ромашка");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page).getByText("Укажите ИНН").waitFor();
    await page.getByText("Укажите ИНН", { exact: true }).first().waitFor();
    assert.equal((await posts("/api/tools/requisites")).length, 0);

    await page.getByRole("radio", { name: "Физлицо" }).click();
    await page.getByLabel("ФИО полностью").fill("Иванов Иван Иванович");
    await page.getByRole("button", { name: "Сохранить" }).click();
    await toast(page).getByText("Реквизиты сохранены").waitFor();
    const sent = await posts("/api/tools/requisites");
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].json, {
      kind: "person",
      name: "Иванов Иван Иванович",
    });
    await page.getByRole("button", { name: "Иванов Иван Иванович" }).waitFor();
    await page.getByRole("tab", { name: "Мои реквизиты · 1" }).waitFor();
  });

  test("a service's field error shows at once; a wrong ИНН only once the field is left", async () => {
    const page = await openDocs();
    await page.getByRole("tab", { name: "Мои реквизиты" }).click();
    await page.getByRole("button", { name: "Добавить реквизиты" }).click();
    await page.getByLabel("Название").fill("Ромашка");
    const inn = page.getByLabel("ИНН", { exact: true });
    await inn.fill("7708123451");
    await page.waitForTimeout(100);
    assert.equal(
      await page
        .getByText("ИНН с ошибкой: не сходится контрольная цифра")
        .count(),
      0,
    );
    await inn.blur();
    await page
      .getByText("ИНН с ошибкой: не сходится контрольная цифра")
      .waitFor();

    await inn.fill("7708123450");
    await control.script({
      method: "POST",
      path: "/api/tools/requisites",
      status: 422,
      body: { error: "Проверьте ИНН", fields: { inn: "X" } },
    });
    await page.getByRole("button", { name: "Сохранить" }).click();
    await page.locator(".errline", { hasText: /^X$/ }).waitFor();
    await toast(page).getByText("Проверьте ИНН").waitFor();
  });
});

describe("composing", () => {
  test("a description is spread over the form: fields, items and the second party from the reply", async () => {
    const page = await openDocs();
    await page.getByRole("radio", { name: "Описать словами" }).click();
    const words = page.getByLabel("Описание документа");
    const spread = page.getByRole("button", { name: "Разложить по полям" });
    await words.fill("  реклама ");
    assert.equal(await spread.isDisabled(), true, "fewer than 10 characters");
    const text = "договор с ИП Петровым на рекламу, 45 000 ₽ за настройку";
    await words.fill(text);
    await spread.click();
    await toast(page)
      .getByText("Разложил описание по полям - проверьте и дополните")
      .waitFor();
    assert.deepEqual(
      (await posts("/api/tools/docs/parse")).map((r) => r.json),
      [{ template: "services", text }],
    );
    assert.equal(await page.getByLabel("Какие услуги").inputValue(), text);
    assert.equal(
      await page.getByLabel("Цена", { exact: true }).inputValue(),
      "45000",
    );
    const other = page.getByRole("group", { name: "Заказчик" });
    assert.equal(
      await other.getByLabel("ФИО полностью").inputValue(),
      "Петровым",
    );

    await page.getByRole("radio", { name: "Описать словами" }).click();
    await control.script({
      method: "POST",
      path: "/api/tools/docs/parse",
      status: 503,
      body: { error: "Модель занята" },
    });
    await spread.click();
    await page.locator(".docs-error", { hasText: "Модель занята" }).waitFor();
  });

  test("services: the body sent, then supply keeps both parties and the city and resets the rest", async () => {
    const page = await openDocs();
    const own = page.getByRole("group", { name: "Исполнитель - мы" });
    await own.getByLabel("Название").fill("Ромашка");
    await own.getByLabel("ИНН", { exact: true }).fill("7708123450");
    const other = page.getByRole("group", { name: "Заказчик" });
    await other.getByRole("radio", { name: "ИП" }).click();
    await other.getByLabel("ФИО полностью").fill("Петров Пётр");
    await page.getByLabel("Город").fill("Тула");
    await page.getByLabel("Номер").fill("12");
    await page.getByLabel("Какие услуги").fill("Реклама");
    await fillItems(page, [
      ["Настройка", "1000"],
      ["", "5"],
    ]);
    await page.getByRole("button", { name: "Составить документ" }).click();
    await page.getByRole("region", { name: "Готовый документ" }).waitFor();
    const [body] = (await posts("/api/tools/docs")).map((r) => r.json);
    assert.equal(body.template, "services");
    assert.equal(body.weFirst, true);
    assert.equal(body.fields.payment, "prepay50");
    assert.equal(body.fields.pay_days, "5");
    assert.deepEqual(
      body.items.map((i) => i.name),
      ["Настройка"],
    );
    assert.match(body.date, /^\d{4}-\d{2}-\d{2}$/);
    // The own requisites were saved first and are now shown as the chosen summary.
    assert.equal((await posts("/api/tools/requisites")).length, 1);
    await own.getByText("ООО «Ромашка» · ИНН 7708123450").waitFor();

    await pickTemplate(page, "Договор поставки");
    assert.equal(
      await page.getByRole("region", { name: "Готовый документ" }).count(),
      0,
    );
    await page
      .getByRole("group", { name: "Поставщик - мы" })
      .locator(".docs-summary", { hasText: "ООО «Ромашка»" })
      .waitFor();
    const buyer = page.getByRole("group", { name: "Покупатель" });
    assert.equal(
      await buyer.getByLabel("ФИО полностью").inputValue(),
      "Петров Пётр",
    );
    assert.equal(await page.getByLabel("Город").inputValue(), "Тула");
    assert.equal(await page.getByLabel("Номер").inputValue(), "");
    assert.equal(await page.getByLabel("Наименование").inputValue(), "");
    assert.equal(await page.getByLabel("Оплата").inputValue(), "prepay100");
  });

  test("a refusal marks f.subject and own.inn and shows its message; a failed save of the own party still composes", async () => {
    const page = await openDocs();
    const own = page.getByRole("group", { name: "Исполнитель - мы" });
    await own.getByLabel("Название").fill("Ромашка");
    await control.script({
      method: "POST",
      path: "/api/tools/docs",
      status: 422,
      body: {
        error: "Проверьте отмеченные поля",
        fields: { "f.subject": "Опишите услуги", "own.inn": "ИНН не найден" },
      },
    });
    // Without an ИНН the own party is not saved first (the strict check fails), so only the document goes.
    await page.getByRole("button", { name: "Составить документ" }).click();
    await page
      .locator(".docs-error", { hasText: "Проверьте отмеченные поля" })
      .waitFor();
    await page
      .locator(".pf-field.has-error", { hasText: "Какие услуги" })
      .getByText("Опишите услуги")
      .waitFor();
    await own
      .locator(".pf-field.has-error", { hasText: "ИНН" })
      .getByText("ИНН не найден")
      .waitFor();
    assert.equal((await posts("/api/tools/requisites")).length, 0);

    await own.getByLabel("ИНН", { exact: true }).fill("7708123450");
    await page
      .getByRole("group", { name: "Заказчик" })
      .getByLabel("Название")
      .fill("Вектор");
    await page.getByLabel("Какие услуги").fill("Реклама");
    await control.script({
      method: "POST",
      path: "/api/tools/requisites",
      status: 500,
      body: { error: "Хранилище недоступно" },
    });
    await page.getByRole("button", { name: "Составить документ" }).click();
    await toast(page)
      .getByText("Реквизиты не сохранены: Хранилище недоступно")
      .waitFor();
    await page.getByRole("region", { name: "Готовый документ" }).waitFor();
    assert.equal(await page.locator(".docs-error").count(), 0);
  });
});

/** Composes a document of the template with a sound own party and second party; the card. */
async function composed(page, label) {
  await pickTemplate(page, label);
  if (label === "Договор оказания услуг")
    await page.getByLabel("Какие услуги").fill("Реклама");
  const own = page.locator("fieldset").nth(0);
  await own.getByLabel("Название").fill("Ромашка");
  await own.getByLabel("ИНН", { exact: true }).fill("7708123450");
  await page
    .getByRole("checkbox", { name: "Сохранить в «Мои реквизиты»" })
    .uncheck();
  const other = page.locator("fieldset").nth(1);
  await other.getByLabel("Название").fill("Вектор");
  await fillItems(page, [["Работа", "100"]]);
  await page
    .getByRole("button", { name: /^(Собрать|Составить) документ$/ })
    .click();
  const card = page.getByRole("region", { name: "Готовый документ" });
  await card.waitFor();
  return card;
}

describe("the result card and the history", () => {
  test("an invoice offers Excel, an act does not; files download under the title's clean name", async () => {
    const page = await openDocs();
    let card = await composed(page, "Счёт на оплату");
    await card.getByRole("button", { name: /Excel/ }).waitFor();
    const excel = page.waitForEvent("download");
    await card.getByRole("button", { name: /Excel/ }).click();
    assert.match(
      (await excel).suggestedFilename(),
      /^Счёт на оплату от \d\d\.\d\d\.\d{4} - ООО Вектор\.xlsx$/,
    );

    card = await composed(page, "Акт выполненных работ");
    await card.getByRole("button", { name: /PDF/ }).waitFor();
    assert.equal(await card.getByRole("button", { name: /Excel/ }).count(), 0);

    const { history } = await pageApi(page, "/api/tools/docs");
    const id = history[0].id;
    await control.script({
      method: "POST",
      path: "/api/tools/docs",
      status: 200,
      body: {
        doc: {
          id,
          title: "Договор: «Ромашка»/2026",
          template: "services",
          updated_at: "2026-12-26T10:00:00Z",
          form: {},
          model: {
            preamble: "",
            sections: [{ heading: "Предмет", clauses: ["а", "б"] }],
            closing: [],
          },
        },
      },
    });
    await page.getByRole("button", { name: "Составить заново" }).click();
    await page
      .getByRole("heading", { name: "Договор: «Ромашка»/2026" })
      .waitFor();
    const word = page.waitForEvent("download");
    await page.getByRole("button", { name: /Word/ }).click();
    assert.equal((await word).suggestedFilename(), "Договор Ромашка 2026.docx");
    await page.getByText("1.2. б").waitFor();
  });

  test("a saved correction is sent as the model; deleting the shown document hides the card and reloads", async () => {
    const page = await openDocs();
    const card = await composed(page, "Договор оказания услуг");
    await card.getByText(/^2\.3\. /).waitFor();
    await card.getByRole("button", { name: "Поправить текст" }).click();
    await card.getByRole("button", { name: "пункт" }).first().click();
    await card.getByLabel("Пункт").nth(2).fill("Новый пункт");
    await card.getByRole("button", { name: "Сохранить правки" }).click();
    await toast(page)
      .getByText("Правки сохранены - файлы уже с ними")
      .waitFor();
    const patch = (await control.log()).find((r) => r.method === "PATCH");
    assert.match(patch.path, /^\/api\/tools\/docs\/[^/]+$/);
    assert.equal(patch.json.model.sections[0].clauses[2], "Новый пункт");
    // The new version starts the card afresh: reading, with the clause in it.
    await card.getByText("1.3. Новый пункт").waitFor();
    await card.getByRole("button", { name: "Поправить текст" }).waitFor();

    await page.getByRole("tab", { name: "История · 1" }).click();
    page.once("dialog", (d) => d.accept());
    await control.request("DELETE", "/__standin/log");
    await page.getByRole("button", { name: "Удалить" }).click();
    await page.getByText("Документов пока нет").waitFor();
    const log = await control.log();
    assert.ok(
      log.some(
        (r) => r.method === "DELETE" && r.path.startsWith("/api/tools/docs/"),
      ),
    );
    assert.ok(
      log.some((r) => r.method === "GET" && r.path === "/api/tools/docs"),
    );
    await page.getByRole("tab", { name: "Новый документ" }).click();
    assert.equal(
      await page.getByRole("region", { name: "Готовый документ" }).count(),
      0,
    );
    assert.deepEqual(page.errors, []);
  });

  test("a document id is sent encoded", async () => {
    await control.script({
      method: "GET",
      path: "/api/tools/docs",
      status: 200,
      body: {
        requisites: [],
        counterparties: [],
        history: [
          {
            id: "d/1?x",
            title: "Старый",
            template: "act",
            updated_at: "2026-12-01T10:00:00Z",
          },
        ],
      },
    });
    const page = await openDocs();
    await page.getByRole("tab", { name: "История · 1" }).click();
    await page.getByText("Акт выполненных работ · 1 дек. 2026").waitFor();
    await page.getByRole("button", { name: "Старый" }).click();
    await toast(page).getByText("Документ не найден").waitFor();
    assert.ok(
      (await control.log()).some(
        (r) => r.method === "GET" && r.path === "/api/tools/docs/d%2F1%3Fx",
      ),
    );
  });
});

describe("by keyboard", () => {
  test("the kinds of document are one Tab stop, walked round by arrows, Home and End, the form following", async () => {
    const page = await openDocs();
    const kinds = page.getByRole("radiogroup", { name: "Вид документа" });
    const chosen = () =>
      kinds.evaluate((g) => {
        const on = g.querySelector("[role=radio][aria-checked=true]");
        return {
          on: on?.querySelector("strong")?.textContent,
          focused: on === document.activeElement,
          stops: g.querySelectorAll("[role=radio][tabindex='0']").length,
        };
      });
    await kinds.getByRole("radio", { name: /^Договор оказания услуг/ }).focus();
    for (const [key, name] of [
      ["ArrowRight", "Договор поставки"],
      ["ArrowDown", "Договор аренды"],
      ["End", "Заявление"],
      ["ArrowRight", "Договор оказания услуг"],
      ["ArrowLeft", "Заявление"],
      ["Home", "Договор оказания услуг"],
    ]) {
      await page.keyboard.press(key);
      assert.deepEqual(
        await chosen(),
        { on: name, focused: true, stops: 1 },
        key,
      );
      await page.getByRole("heading", { name, level: 2 }).waitFor();
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
