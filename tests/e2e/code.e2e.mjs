// The code workspace in the browser build: a seeded project opened from the history, an edit saved
// for the model, the model's change reviewed and rejected, the quick opener, and the layout at the
// two window sizes the program must look finished at.
import { test, before, after, beforeEach, describe } from "node:test";
import assert from "node:assert/strict";
import { control, launchBrowser, newPage, origin } from "./lib.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());
beforeEach(() => control.reset());

const APP = Array.from(
  { length: 12 },
  (_, i) => `const v${i + 1} = ${i + 1};`,
).join("\n");
const ANSWER =
  "Готово.\n\n```js app.js\n" +
  APP +
  "\n```\n\n```css style.css\nbody { margin: 0; }\n```\n\n```html index.html\n<h1>Привет</h1>\n```";

const seedProject = () =>
  control.request("POST", "/__standin/seed", {
    email: "anna@example.org",
    chats: [
      {
        title: "Обычный чат",
        kind: "chat",
        messages: ["Привет", "Здравствуйте"],
      },
      { title: "Магазин", kind: "code", messages: ["Сделай страницу", ANSWER] },
    ],
  });

/** Opens the code group, then the seeded project from the history; `before` runs in the page first. */
async function openProject(viewport, { desktop = false, before = null } = {}) {
  const user = await seedProject();
  const page = await newPage(browser, { desktop });
  await page.setViewportSize(viewport);
  if (desktop) {
    await page.addInitScript({
      content: `window.__fakeHost.handlers.token_get = () => ${JSON.stringify(user.token)};
        let maximised = false;
        window.__fakeHost.handlers["plugin:window|is_maximized"] = () => maximised;
        window.__fakeHost.handlers["plugin:window|toggle_maximize"] = () => { maximised = !maximised; return null; };`,
    });
  } else {
    await page
      .context()
      .addCookies([{ name: "qelt_s", value: user.cookie, url: origin }]);
  }
  await page.goto(origin + "/");
  await page
    .getByRole("navigation", { name: "Разделы" })
    .getByRole("button", { name: "Код" })
    .click();
  await page
    .getByRole("heading", { name: "Квелт Код", exact: true })
    .first()
    .waitFor();
  if (before) await page.evaluate(before, user.chats[1].id);
  await page.getByRole("button", { name: "История" }).click();
  await page
    .getByRole("dialog", { name: "История" })
    .getByRole("button", { name: /Магазин/ })
    .click();
  await page.locator(".ide-crumbs", { hasText: "app.js" }).waitFor();
  return page;
}

const imports = async () =>
  (await control.log()).filter(
    (r) => r.method === "POST" && r.path === "/api/code/import",
  );

async function waitFor(check, what) {
  for (let i = 0; i < 100; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what);
}

describe("code workspace", () => {
  test("an edit saved with Ctrl+S is marked M and sent; the model's change is reviewed and rejected", async () => {
    const page = await openProject({ width: 1920, height: 1080 });
    await page.getByRole("heading", { name: "Магазин - Квелт Код" }).waitFor();
    // The history lists only code projects.
    await page.getByRole("button", { name: "История" }).click();
    const listed = await page
      .getByRole("dialog", { name: "История" })
      .getByRole("button")
      .allTextContents();
    assert.equal(listed.length, 1);
    assert.match(listed[0], /^Магазин\d+ мин$/);
    await page.mouse.click(900, 600);
    await page
      .getByRole("dialog", { name: "История" })
      .waitFor({ state: "detached" });

    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\nconsole.log(v1);");
    await page
      .locator('.ide-tree button[title="app.js"] .ide-mark-dirty')
      .waitFor();
    await page.keyboard.press("Control+s");
    await page
      .locator('.ide-tree button[title="app.js"] .ide-mark-draft', {
        hasText: "M",
      })
      .waitFor();
    const [saved] = await waitFor(async () => {
      const list = await imports();
      return list.length > 0 && list;
    }, "the draft upload");
    assert.equal(saved.json.files[0].path, "app.js");
    assert.match(saved.json.files[0].text, /console\.log\(v1\);$/);

    // The saved text rides with the question; the answer changes two files and adds one.
    await page
      .getByRole("textbox", { name: "Сообщение" })
      .fill("Поправь app.js и style.css, добавь utils.js");
    await page.keyboard.press("Enter");
    await page
      .getByRole("heading", { name: "Изменения от модели: v2 → v3" })
      .waitFor({ timeout: 15000 });
    const tabs = await page.getByRole("tab").allTextContents();
    assert.equal(tabs.length, 3);
    assert.deepEqual(
      tabs.map((t) => t.includes("изменения")),
      [true, true, false],
    );
    const question = (await control.log())
      .filter((r) => r.method === "POST" && r.path === "/api/chat")
      .at(-1);
    assert.equal(question.json.attachments[0].name, "app.js");

    const before = (await imports()).length;
    await page.getByRole("button", { name: "Отклонить" }).click();
    await page
      .getByText(
        "Изменения в app.js отклонены - прошлая версия уйдёт модели со следующим сообщением",
      )
      .waitFor();
    const rejected = await waitFor(
      async () => (await imports())[before],
      "the rejected text",
    );
    assert.match(rejected.json.files[0].text, /console\.log\(v1\);$/);

    // Ctrl+P, then Enter opens the first match.
    await page.keyboard.press("Control+p");
    await page.getByRole("textbox", { name: "Имя файла" }).fill("util");
    await page.keyboard.press("Enter");
    await page.locator(".ide-crumbs", { hasText: "utils.js" }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  test("the archive takes the linked folder's name; the assistant's border drags and remembers", async () => {
    const page = await openProject(
      { width: 1920, height: 1080 },
      {
        before: (id) =>
          localStorage.setItem("qelt_root_" + id, "/home/anna/мой проект"),
      },
    );
    await page
      .getByRole("heading", { name: "мой проект - Квелт Код" })
      .waitFor();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Скачать проект архивом .zip" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "мой-проект.zip");
    await page.getByText("Архив сохранён").waitFor();

    const border = await page
      .getByRole("separator", { name: "Граница ассистента кода" })
      .boundingBox();
    await page.mouse.move(border.x, border.y + 300);
    await page.mouse.down();
    await page.mouse.move(1200, border.y + 300, { steps: 4 });
    await page.mouse.up();
    const width = (await page.locator(".code-chat").boundingBox()).width;
    assert.ok(Math.abs(width - 720) <= 2, `dragged width ${width}`);
    assert.equal(
      await page.evaluate(() => localStorage.getItem("qelt_ide_chat")),
      String(Math.round(width)),
    );
    // A double click forgets it: 30 % of the window, at most 480.
    await page
      .getByRole("separator", { name: "Граница ассистента кода" })
      .dblclick();
    assert.equal((await page.locator(".code-chat").boundingBox()).width, 480);
    assert.equal(
      await page.evaluate(() => localStorage.getItem("qelt_ide_chat")),
      null,
    );
  });

  test("on the desktop the window is maximised while the workspace shows and restored after it", async () => {
    const page = await openProject(
      { width: 1280, height: 800 },
      { desktop: true },
    );
    const toggles = () =>
      page.evaluate(
        () => window.__fakeHost.callsOf("plugin:window|toggle_maximize").length,
      );
    // The project opened from the history is a new workspace: the window stays maximised.
    await waitFor(async () => (await toggles()) === 1, "the window maximised");
    await page.getByRole("button", { name: "Чаты" }).click();
    await page.locator("main[data-view^='chat:']").waitFor();
    await waitFor(async () => (await toggles()) === 2, "the window restored");
    assert.equal(
      await page.evaluate(() =>
        window.__fakeHost.handlers["plugin:window|is_maximized"](),
      ),
      false,
    );
    assert.deepEqual(page.errors, []);
  });

  test("looks finished at 921x691 and 1920x1080: every pane on screen, nothing spilling over", async () => {
    for (const viewport of [
      { width: 921, height: 691 },
      { width: 1920, height: 1080 },
    ]) {
      await control.reset();
      const page = await openProject(viewport);
      const box = async (sel) => page.locator(sel).first().boundingBox();
      const chat = await box(".code-chat");
      const column = await box(".ide-column");
      const status = await box(".ide-status");
      const side = await box(".ide-side");
      assert.ok(
        chat.width >= 300 && chat.width <= viewport.width / 2,
        `assistant ${chat.width}`,
      );
      assert.ok(column.width >= 200, `editor ${column.width}`);
      assert.ok(side.width >= 160, `project pane ${side.width}`);
      assert.ok(
        status.y + status.height <= viewport.height + 0.5,
        "status bar on screen",
      );
      assert.ok(
        chat.x + chat.width <= viewport.width + 0.5,
        "assistant on screen",
      );
      const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - window.innerWidth,
      );
      assert.ok(overflow <= 0, "no horizontal overflow");
      const paint = await page.evaluate(
        () =>
          getComputedStyle(document.querySelector(".code-ws")).backgroundColor,
      );
      assert.notEqual(paint, "rgba(0, 0, 0, 0)");
      await page.context().close();
    }
  });
});
