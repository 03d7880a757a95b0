// Assistants and request templates in Chromium against the stand-in: the catalogue's query and its
// web-page fallback, the assistant page with votes, the editor, and a template seeding a chat.
// What the pages sent is checked in the stand-in's request log.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

/** The browser build signed in by the session cookie, on the assistants hub (or another tab of «Ещё»). */
async function openHub({
  guest = false,
  tab = null,
  size = { width: 1280, height: 900 },
} = {}) {
  const email = guest ? "guest@example.org" : "asst@example.org";
  const user = await control.request("POST", "/__standin/seed", {
    email,
    name: "Анна",
    guest,
  });
  const page = await newPage(browser);
  await page.setViewportSize(size);
  await page
    .context()
    .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Ещё" })
    .click();
  if (tab) await page.getByRole("tab", { name: tab }).click();
  return page;
}

const log = async (method, pattern) =>
  (await control.log()).filter(
    (r) => r.method === method && pattern.test(r.path),
  );

const catalogQueries = () => log("GET", /^\/api\/assistants\/catalog/);

/** Waits until the stand-in's log holds a request that `match` accepts; the last such request. */
async function logged(method, pattern, match) {
  for (let i = 0; i < 200; i++) {
    const all = await log(method, pattern);
    const hit = all.findLast((r, at) => match(r, at, all));
    if (hit) return hit;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no such ${method} ${pattern} in the stand-in's log`);
}

const query = (r) => new URL(r.path, origin).searchParams;
const rows = (page, list) =>
  page.getByRole("list", { name: list }).getByRole("listitem");
const toast = (page) => page.getByRole("status");
const search = (page) =>
  page.getByRole("searchbox", { name: "Поиск ассистентов" });

/** Opens an assistant's page from the first catalogue section. */
async function openAssistant(page, name) {
  await rows(page, "Ассистенты пользователей")
    .filter({ hasText: name })
    .getByRole("button", { name })
    .click();
  await page.getByRole("heading", { name, level: 2 }).waitFor();
}

describe("the catalogue", () => {
  test("rows read their meta lines; the built-in section starts a chat with its starter", async () => {
    const page = await openHub();
    const list = rows(page, "Ассистенты пользователей");
    await list.first().waitFor();
    const metas = await list.locator(".as-meta").allTextContents();
    assert.deepEqual(metas, [
      "Работа и бизнес · Пётр · 112 чатов · 91% нравится · GPT-6 mini",
      "Учёба · Олег · 22 чата · 100% нравится · GPT-6.1",
      "Право и документы · Мария · 21 чат · 75% нравится · Claude Sonnet 5.5",
      "Маркетинг и SMM · Ирина · 11 чатов",
    ]);
    // The image avatar is drawn from its service path, the others as letters.
    assert.match(
      await list.first().locator("img").getAttribute("src"),
      /\/api\/media\/assistants\/excel\.png$/,
    );

    const builtin = rows(page, "От Квелт").filter({ hasText: "Переводчик" });
    await builtin.getByRole("button", { name: "Начать чат" }).click();
    const field = page.getByRole("textbox", { name: "Сообщение" });
    await field.waitFor();
    assert.equal(
      await field.inputValue(),
      "Переведи на [язык], тон [деловой/разговорный]: [текст]",
    );
    assert.deepEqual(await log("POST", /^\/api\/chat/), []);
    assert.deepEqual(page.errors, []);
  });

  test("a 100-character search sends its first 80 characters once, 300 ms after the last keystroke", async () => {
    const page = await openHub();
    await rows(page, "Ассистенты пользователей").first().waitFor();
    assert.deepEqual(
      (await catalogQueries()).map((r) => r.path),
      ["/api/assistants/catalog"],
    );
    const text = "договор аренды квартиры ".repeat(5).slice(0, 100);
    const startedAt = Date.now();
    await search(page).fill(text.slice(0, 99));
    await search(page).pressSequentially(text.slice(99));
    const typedAt = Date.now();
    await page
      .getByRole("heading", { name: `Найдено по запросу «${text.trim()}»` })
      .waitFor();
    await page
      .getByText("Ничего не нашлось - попробуйте другой запрос или категорию.")
      .waitFor();
    const sent = (await catalogQueries()).slice(1);
    // Two keystrokes less than 300 ms apart make one query (a very slow machine may part them).
    if (typedAt - startedAt < 250)
      assert.equal(sent.length, 1, JSON.stringify(sent.map((r) => r.path)));
    const last = sent.at(-1);
    assert.equal(
      new URL(last.path, origin).searchParams.get("q"),
      [...text.trim()].slice(0, 80).join(""),
    );
    assert.ok(
      last.time - typedAt >= 200,
      `sent ${last.time - typedAt} ms after the last keystroke`,
    );

    // Clearing the field queries at once; a category then too, and "Популярные" sends no sort.
    await page.getByRole("button", { name: "Очистить" }).click();
    await page
      .getByRole("group", { name: "Категории" })
      .getByRole("button", { name: "Право и документы" })
      .click();
    await page
      .getByRole("heading", { name: "Право и документы", level: 2 })
      .waitFor();
    await page.getByRole("button", { name: "Новые" }).click();
    await page.getByRole("button", { name: "Популярные" }).click();
    // The last query is the one without a sort.
    await logged(
      "GET",
      /^\/api\/assistants\/catalog/,
      (r, at, all) =>
        at === all.length - 1 &&
        all.some((x) => x.path.endsWith("sort=new")) &&
        !query(r).has("sort"),
    );
    const paths = (await catalogQueries()).map((r) => r.path);
    assert.ok(
      paths.includes("/api/assistants/catalog?category=law&sort=new"),
      paths.join(),
    );
    assert.equal(paths.at(-1), "/api/assistants/catalog?category=law");
    // The built-in section shows only without a search text and category.
    assert.equal(await page.getByRole("list", { name: "От Квелт" }).count(), 0);
    assert.deepEqual(page.errors, []);
  });

  test("a failing catalogue falls back to the web page, read without running it", async () => {
    await control.script({
      method: "GET",
      path: "/api/assistants/catalog",
      status: 500,
      body: { error: "boom" },
      times: 0,
    });
    const page = await openHub();
    await rows(page, "Ассистенты пользователей").first().waitFor();
    await search(page).fill("аренд");
    await page
      .getByRole("group", { name: "Категории" })
      .getByRole("button", { name: "Право и документы" })
      .click();
    const found = rows(page, "Найдено по запросу «аренд»");
    // The earlier entries stay until the reply of the last query replaces them.
    await page.waitForFunction(
      () => document.querySelectorAll(".as-rows li").length === 1,
    );
    assert.deepEqual(await found.locator("strong").allTextContents(), [
      "Юрист по аренде",
    ]);
    assert.equal(
      await found.first().locator(".as-meta").textContent(),
      "Право и документы · Мария · 21 чат · 75% нравится",
    );
    const asked = await logged(
      "GET",
      /^\/assistants\?/,
      (r) => query(r).get("q") === "аренд" && query(r).get("c") === "law",
    );
    assert.match(asked.headers.accept, /text\/html/);

    // The whole page: the image avatar stays, the row with a foreign address is left out.
    await search(page).fill("");
    await page
      .getByRole("group", { name: "Категории" })
      .getByRole("button", { name: "Все" })
      .click();
    const all = rows(page, "Ассистенты пользователей");
    await page.waitForFunction(
      () =>
        document.querySelectorAll(
          ".as-rows[aria-label='Ассистенты пользователей'] li",
        ).length === 4,
    );
    assert.equal(await all.filter({ hasText: "Подложная строка" }).count(), 0);
    assert.match(
      await all.first().locator("img").getAttribute("src"),
      /\/api\/media\/assistants\/excel\.png$/,
    );
    const ran = await page.evaluate(() => [
      window.__scriptRan,
      window.__onerrorRan,
      window.__rowRan,
    ]);
    assert.deepEqual(ran, [undefined, undefined, undefined]);
    assert.deepEqual(page.errors, []);
  });

  test("a failed web page reads «Каталог не открылся (ошибка 503)»", async () => {
    await control.script({
      method: "GET",
      path: "/api/assistants/catalog",
      status: 500,
      times: 0,
    });
    await control.script({
      method: "GET",
      path: "/assistants",
      status: 503,
      body: "down",
      times: 0,
    });
    const page = await openHub();
    await page
      .getByRole("alert")
      .getByText("Каталог не открылся (ошибка 503)")
      .waitFor();
  });
});

describe("the assistant page", () => {
  test("«Нравится» twice sends 1 then 0; a starter goes first in the chat", async () => {
    const page = await openHub();
    await openAssistant(page, "Юрист по аренде");
    await page.getByText("Оценка 75% нравится").waitFor();
    const like = page.getByRole("button", { name: /^Нравится · / });
    await like.click();
    await page
      .getByRole("button", { name: "Нравится · 4", pressed: true })
      .waitFor();
    await like.click();
    await page
      .getByRole("button", { name: "Нравится · 3", pressed: false })
      .waitFor();
    const votes = await log("POST", /\/vote$/);
    assert.deepEqual(
      votes.map((r) => r.json),
      [{ vote: 1 }, { vote: 0 }],
    );

    await page
      .getByRole("button", { name: "Что делать, если не вернули залог?" })
      .click();
    await page
      .getByRole("heading", { name: "Юрист по аренде", level: 1 })
      .waitFor();
    const starters = await page
      .locator(".starters button.starter")
      .allTextContents();
    assert.deepEqual(starters, [
      "Что делать, если не вернули залог?",
      "Проверь мой договор аренды",
    ]);
    assert.deepEqual(await log("POST", /^\/api\/chat/), []);
    assert.deepEqual(page.errors, []);
  });

  test("a guest gets «Оценивать могут вошедшие по почте» and no request", async () => {
    const page = await openHub({ guest: true });
    await openAssistant(page, "Юрист по аренде");
    await page.getByRole("button", { name: "Нравится · 3" }).click();
    await toast(page).getByText("Оценивать могут вошедшие по почте").waitFor();
    await page
      .locator(".as-note", { hasText: "Оценивать могут вошедшие по почте" })
      .waitFor();
    assert.deepEqual(await log("POST", /\/vote$/), []);
    await page
      .getByRole("button", { name: "Создать ассистента" })
      .first()
      .click();
    await toast(page)
      .getByText(
        "Создавать ассистентов можно после входа по почте - Настройки, «Войти по почте»",
      )
      .waitFor();
  });
});

describe("the editor", () => {
  test("a 3 MB PNG is refused without a request", async () => {
    const page = await openHub();
    await page
      .getByRole("button", { name: "Создать ассистента" })
      .first()
      .click();
    await page.getByText("Файлы можно добавить после сохранения.").waitFor();
    page.once("filechooser", (chooser) =>
      chooser.setFiles({
        name: "big.png",
        mimeType: "image/png",
        buffer: Buffer.alloc(3 * 1024 * 1024, 1),
      }),
    );
    await page
      .getByRole("group", { name: "Аватар" })
      .getByRole("button", { name: "Картинка" })
      .click();
    await toast(page).getByText("Картинка больше 2 МБ").waitFor();
    assert.deepEqual(await log("POST", /^\/api\/assistants\/avatar/), []);
    assert.equal(
      await page
        .getByRole("button", { name: "Создать", exact: true })
        .isDisabled(),
      true,
    );
  });

  test("another user's assistant shows «Править может только автор»", async () => {
    const page = await openHub();
    await rows(page, "Ассистенты пользователей").first().waitFor();
    const id = (await control.request("GET", "/api/assistants/catalog"))
      .assistants[0].id;
    // The page is told the viewer is the author; the editor's own load learns otherwise.
    await control.script({
      method: "GET",
      path: `/api/assistants/${id}`,
      status: 200,
      body: { id, name: "Помощник по Excel", own: true },
      times: 1,
    });
    await openAssistant(page, "Помощник по Excel");
    await page.getByRole("button", { name: "Изменить" }).click();
    await page.getByRole("heading", { name: "Не открылось" }).waitFor();
    await page.getByText("Править может только автор").waitFor();
    await page.getByRole("button", { name: "Мои ассистенты" }).last().click();
    await page.getByRole("heading", { name: "Ассистентов пока нет" }).waitFor();
  });

  test("starters are sent trimmed without blanks; a rejected public save shows the remarks", async () => {
    const page = await openHub();
    await page
      .getByRole("button", { name: "Создать ассистента" })
      .first()
      .click();
    await page
      .getByPlaceholder(
        "Например: «Юрист по аренде» или «Репетитор по английскому»",
      )
      .fill("юрист");
    // The letter avatar of «юрист» with no letter of its own is drawn as Ю.
    assert.equal(await page.locator(".as-preview .as-av").textContent(), "Ю");
    await page.getByRole("textbox", { name: "Стартовый вопрос 1" }).fill("  ");
    await page.getByRole("button", { name: "Ещё вопрос" }).click();
    await page
      .getByRole("textbox", { name: "Стартовый вопрос 2" })
      .fill("Привет ");
    await page.getByRole("button", { name: "Создать", exact: true }).click();
    await toast(page)
      .getByText("Ассистент создан - теперь можно добавить файлы в базу знаний")
      .waitFor();
    await page
      .getByRole("button", { name: "Сохранить", exact: true })
      .waitFor();
    const [created] = await log("POST", /^\/api\/assistants$/);
    assert.deepEqual(created.json.starters, ["Привет"]);
    await page.getByText("0 из 20").waitFor();

    const { id } = await page.evaluate(async () => {
      const { token } = await (await fetch("/api/auth/token")).json();
      const r = await fetch("/api/assistants", {
        headers: { Authorization: "Bearer " + token },
      });
      return (await r.json()).assistants[0];
    });
    await control.script({
      method: "PATCH",
      path: `/api/assistants/${id}`,
      status: 200,
      body: { status: "rejected", flags: [{ text: "X" }] },
      times: 1,
    });
    await page.getByRole("button", { name: /^В каталоге/ }).click();
    await page.getByRole("button", { name: "Сохранить", exact: true }).click();
    await page
      .getByText("Сохранено, но в каталог не принят - см. замечания")
      .waitFor();
    const remarks = page.getByRole("note");
    await remarks.getByText("Замечания автопроверки").waitFor();
    assert.deepEqual(await remarks.getByRole("listitem").allTextContents(), [
      "X",
    ]);
    assert.deepEqual(page.errors, []);
  });
});

describe("templates", () => {
  test("«Демо трека» opens a new chat on suno with its text and sends nothing", async () => {
    const page = await openHub({ tab: "Шаблоны" });
    await page.getByRole("button", { name: "Юрист", pressed: true }).waitFor();
    await page.getByRole("button", { name: "Музыкант и блогер" }).click();
    await page
      .getByText(
        "Песни, обложки, анонсы релизов. Замените [скобки] своими данными перед отправкой.",
      )
      .waitFor();
    await page.getByRole("button", { name: /^Демо трека/ }).click();
    const field = page.getByRole("textbox", { name: "Сообщение" });
    await field.waitFor();
    assert.equal(
      await field.inputValue(),
      "[жанр], [настроение], [вокал: мужской/женский], про [тема]",
    );
    await page.locator(".ch-model", { hasText: "Suno" }).waitFor();
    assert.deepEqual(await log("POST", /^\/api\/chat/), []);

    // Back on the templates, the first role is chosen again.
    await page
      .getByRole("navigation", { name: "Разделы" })
      .getByRole("button", { name: "Ещё" })
      .click();
    await page.getByRole("tab", { name: "Шаблоны" }).click();
    await page.getByRole("button", { name: "Юрист", pressed: true }).waitFor();
    assert.deepEqual(page.errors, []);
  });
});
